/*
 * Runs the payment sheet as a state machine, from creating the order or subscription to success,
 * error or cancellation. createPayment routes the chosen method to the card form, the Apple
 * purchase, the subscription or the order's payment; applyOutcome then finishes, shows a redirect
 * or starts polling, which feeds back through checkStatus. The steps are coroutines nobody waits
 * for, so after a wait they test a QPointer to the screen, and usually m_disposed, before touching
 * members. A generation number makes late polling answers harmless, and a latch lets a
 * cancellation wait for a creation still running.
 */
#include "paymentscreen.h"

#include "apiclient.h"
#include "apiprovider.h"
#include "applocalizations.h"
#include "appsettings.h"
#include "appleiapservice.h"
#include "async.h"
#include "cardtokenclient.h"
#include "clienterror.h"
#include "clock.h"
#include "logcategories.h"
#include "membershipstate.h"
#include "orderapi.h"
#include "paymentapi.h"
#include "paymenttexts.h"
#include "promoapi.h"
#include "subscribeapi.h"

#include <QStringDecoder>

#include <cmath>

namespace PaymentScreenSteps {

bool isFinalSuccess(const QString &status)
{
    // Compared exactly and in lower case. A status that is neither here nor in isDeclined is
    // treated as still pending while polling.
    return status == QLatin1String("succeeded") || status == QLatin1String("completed");
}

bool isDeclined(const QString &status)
{
    return status == QLatin1String("failed") || status == QLatin1String("canceled")
           || status == QLatin1String("cancelled");
}

// Gives an empty text for a missing or null member. Other values that are not strings come out as
// their JSON text, so a numeric id 42 reads "42" and callers need not care which form the backend
// sent.
QString textOf(const Json &data, const char *key)
{
    const Json *it = JsonRead::member(data, key);
    if (!it || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

std::optional<qint64> integerOf(const Json &data, const char *key)
{
    const Json *it = JsonRead::member(data, key);
    if (it && it->is_number_integer())
        return it->get<qint64>();
    // A fractional number is cut towards zero, 12.9 to 12. A number sent as a string is not
    // accepted and gives none.
    if (it && it->is_number_float() && std::isfinite(it->get<double>()))
        return static_cast<qint64>(it->get<double>());
    return std::nullopt;
}

QString variantText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == QMetaType::Double) {
        const double d = value.toDouble();
        // A whole double is written through an integer, so a large id appears in plain digits and
        // not with an exponent. A value such as 1.5 goes on to toString.
        if (d == std::floor(d))
            return QString::number(static_cast<qint64>(d));
    }
    return value.toString();
}

qint64 cents(double amount)
{
    // The amount is already in cents; this only rounds it to whole ones, halves away from zero:
    // 1999.5 becomes 2000.
    return std::llround(amount);
}

QString describe(std::exception_ptr error)
{
    return ClientError::describe(error);
}

// Log lines out of line: the logging macros inside a coroutine would put
// file-local types into its frame.
void info(const QString &line)
{
    qCInfo(lcPayment).noquote() << line;
}

void warn(const QString &line)
{
    qCWarning(lcPayment).noquote() << line;
}

} // namespace PaymentScreenSteps

namespace Steps = PaymentScreenSteps;

// The method list, ticker, card form and token client are children of the screen and are destroyed
// with it. The provider and the client in the environment belong to others.
PaymentScreen::PaymentScreen(QObject *parent)
    : QObject(parent)
    , m_env(PaymentEnvironment::app())
    , m_methods(new PaymentMethodListModel(this))
    , m_ticker(new Timer(this))
    , m_cardForm(new CardForm(this))
    , m_tokenClient(new CardTokenClient(this))
{
    // Pay Now follows the form's validity.
    connect(m_cardForm, &CardForm::changed, this, &PaymentScreen::viewChanged);
    // Only the tick is set here; startPolling starts the ticker. pollTick decides by a deadline
    // when a check is due, so the tick just has to be frequent enough for the countdown.
    m_ticker->setInterval(kTickInterval);
    connect(m_ticker, &Timer::timeout, this, &PaymentScreen::pollTick);
    // The tiles hold finished label texts and must be built again in the new language. Titles and
    // button labels are looked up when read, so for them the signal is enough.
    connect(AppLocalizations::instance(), &AppLocalizations::languageChanged, this, [this] {
        rebuildMethods();
        emit viewChanged();
    });
}

PaymentScreen::~PaymentScreen()
{
    m_disposed = true;
}

// ---- the purchase ----------------------------------------------------------------

void PaymentScreen::setProduct(const QVariantMap &product)
{
    m_product = product;
    emit requestChanged();
}

void PaymentScreen::setAmount(double amount)
{
    m_amount = amount;
    // The balance tile compares the wallet with this amount, so a tile built for the old amount
    // could be wrongly enabled or disabled.
    rebuildMethods();
    emit requestChanged();
    emit viewChanged();
}

QVariant PaymentScreen::walletBalance() const
{
    // An unknown balance is passed on as an invalid variant, to keep it apart from a real balance
    // of 0.
    return m_walletBalance ? QVariant(double(*m_walletBalance)) : QVariant();
}

void PaymentScreen::setWalletBalance(const QVariant &balance)
{
    bool ok = false;
    const double value = balance.toDouble(&ok);
    // Invalid, null or non-numeric input clears the balance instead of storing a 0. The method
    // list still treats a cleared balance as 0 when it decides about the balance tile.
    m_walletBalance = balance.isValid() && !balance.isNull() && ok ? std::optional<qint64>(Steps::cents(value))
                                                                    : std::nullopt;
    rebuildMethods();
    emit requestChanged();
}

void PaymentScreen::setQuantity(int quantity)
{
    // Zero and negative quantities are raised to 1, so an order is never requested for less than
    // one piece.
    m_quantity = qMax(1, quantity);
    emit requestChanged();
}

void PaymentScreen::setIsSubscription(bool subscription)
{
    m_isSubscription = subscription;
    emit requestChanged();
}

void PaymentScreen::setPlanName(const QString &plan)
{
    m_planName = plan;
    emit requestChanged();
}

// ---- what the views read -------------------------------------------------------------

QString PaymentScreen::title() const
{
    const AppLocalizations &l = *AppLocalizations::instance();
    switch (m_state) {
    case SelectMethod:
        return l.selectPaymentMethod();
    case Processing:
        return l.processingStatus();
    case CardInput:
        return l.enterCardDetails();
    case QrCode:
        return l.scanToPay();
    case Redirecting:
        return l.redirectingMessage();
    case Polling:
        return l.confirmingPayment();
    case Success:
        return l.paymentSuccessful();
    case Error:
        return l.paymentFailed();
    }
    return {};
}

QString PaymentScreen::amountText() const
{
    return PaymentMethodListModel::formatPrice(Steps::cents(m_amount));
}

QString PaymentScreen::errorText() const
{
    if (m_errorMessage)
        return *m_errorMessage;
    return AppLocalizations::instance()->somethingWentWrong();
}

QString PaymentScreen::qrHint() const
{
    const AppLocalizations &l = *AppLocalizations::instance();
    return m_selectedMethod == QLatin1String("wechat_pay") ? l.wechatScanHint() : l.scanToCompletePayment();
}

QString PaymentScreen::cashbackNote() const
{
    // Passing this test means the discount is present and from 1 to 99, which is what allows it to
    // be dereferenced below.
    if (!cashbackCredited(m_appliedPromoCode, m_promoDiscount))
        return {};
    // amount × discount / 100, rounded half away from zero, in whole cents.
    const qint64 product = Steps::cents(m_amount) * *m_promoDiscount;
    // Adding or taking half of the divisor before the division rounds it: 1999 cents at 15 percent
    // are 29985, plus 50 is 30035, and divided by 100 gives 300, shown as "A$3.00".
    const qint64 cashback = (product + (product >= 0 ? 50 : -50)) / 100;
    return AppLocalizations::instance()->cashbackCredited(PaymentMethodListModel::formatPrice(cashback));
}

QString PaymentScreen::primaryLabel() const
{
    const AppLocalizations &l = *AppLocalizations::instance();
    switch (m_state) {
    case SelectMethod:
        return l.continueButton();
    case Processing:
    case Success:
        return l.pleaseWait();
    case CardInput:
        return l.payNow();
    case QrCode:
    case Redirecting:
    case Polling:
        return l.pleaseWaitSeconds(m_countdownSeconds);
    case Error:
        return l.tryAgain();
    }
    return {};
}

bool PaymentScreen::primaryEnabled() const
{
    // pressPrimary asks this too, so it is the real guard and not just the look of the button.
    // States without a case, such as Processing and Polling, ignore presses.
    switch (m_state) {
    case SelectMethod:
        return !selectedMethod().isEmpty();
    case CardInput:
        return m_cardForm->complete();
    case Error:
        return !m_isBusy;
    default:
        return false;
    }
}

QString PaymentScreen::cancelLabel() const
{
    const AppLocalizations &l = *AppLocalizations::instance();
    return m_state == Error ? l.close() : l.cancel();
}

bool PaymentScreen::cancelEnabled() const
{
    // Cancel stays possible while an order is being created or a payment is polled. It is off
    // while a cancellation already runs and after success, when the sheet closes by itself.
    return !m_isBusy && m_state != Success;
}

bool PaymentScreen::cashbackCredited(const std::optional<QString> &appliedPromoCode, std::optional<int> promoDiscount)
{
    const int discount = promoDiscount.value_or(0);
    // Without an applied code there is no cashback, and the discounts 0 and 100 do not count
    // either; only 1 to 99 do.
    return appliedPromoCode.has_value() && discount >= 1 && discount <= 99;
}

QVariantMap PaymentScreen::resultMap() const
{
    // A subscription reports its own id and a flag, with no order or payment fields. For an order,
    // payment_id is an invalid variant when the backend gave no integer id.
    if (m_isSubscription) {
        return {{QStringLiteral("success"), true},
                {QStringLiteral("subscription"), true},
                {QStringLiteral("subscription_id"), subscriptionId()}};
    }
    return {{QStringLiteral("success"), true},
            {QStringLiteral("order_id"), orderId()},
            {QStringLiteral("payment_id"), m_paymentId ? QVariant(*m_paymentId) : QVariant()},
            {QStringLiteral("payment_method"), selectedMethod()},
            {QStringLiteral("cashback_credited"), cashbackCredited(m_appliedPromoCode, m_promoDiscount)}};
}

std::optional<QString> PaymentScreen::decodePublishableKey(const QString &pk)
{
    // Decoding aborts at the first character that is not Base64 instead of skipping it. Characters
    // outside Latin-1 turn into "?", which is no Base64 character either, so they fail as well.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(pk.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    // Stateless makes a multi-byte character cut off at the end count as an error; otherwise the
    // decoder would hold it back for a next call that never comes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString key = utf8.decode(*decoded);
    if (utf8.hasError())
        return std::nullopt;
    // The prefix is added only when absent, so "abc" and "pk_abc" both give "pk_abc".
    if (!key.startsWith(QLatin1String("pk_")))
        key.prepend(QLatin1String("pk_"));
    return key;
}

// ---- the promo box ----------------------------------------------------------------

QString PaymentScreen::promoHint() const
{
    // Trimmed and upper-cased like the typed code, so that promoCodeWellFormed can compare the two
    // exactly.
    return AppSettings::instance().string(QString::fromLatin1(AppSettings::PromoHint)).trimmed().toUpper();
}

QString PaymentScreen::promoAppliedText() const
{
    if (!m_appliedPromoCode)
        return {};
    return AppLocalizations::instance()->promoApplied(*m_appliedPromoCode, m_promoDiscount.value_or(0));
}

QString PaymentScreen::promoCreditedText() const
{
    const int discount = m_promoDiscount.value_or(0);
    if (!m_appliedPromoCode || discount < 1 || discount > 99)
        return {};
    return AppLocalizations::instance()->percentCreditedBack(discount);
}

QString PaymentScreen::filterPromoInput(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Only ASCII letters and digits are kept, and the loop ends at eight: "ab-12 cdEF9"
        // becomes "AB12CDEF" and the 9 is dropped.
        if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9'))
            out.append(c.toUpper());
        if (out.size() == 8)
            break;
    }
    return out;
}

bool PaymentScreen::promoCodeWellFormed(const QString &code, const QString &configured)
{
    // The one exception to the length of eight: a configured code of seven characters is accepted
    // when the input equals it exactly. Configured codes of other lengths get no special
    // treatment.
    if (configured.size() == 7 && code == configured)
        return true;
    if (code.size() != 8)
        return false;
    for (const QChar c : code) {
        const char16_t u = c.unicode();
        if (!((u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')))
            return false;
    }
    return true;
}

QString PaymentScreen::editPromo(const QString &text)
{
    const QString kept = filterPromoInput(text);
    if (kept != m_promoText) {
        m_promoText = kept;
        emit viewChanged();
    }
    // The kept text is returned even when nothing changed, so the caller can replace a rejected
    // character in its field although no signal was sent.
    return m_promoText;
}

void PaymentScreen::pressApplyPromo()
{
    if (m_disposed || m_isApplyingPromo)
        return;
    applyPromoCode();
}

QCoro::Task<> PaymentScreen::applyPromoCode()
{
    // Held in a local variable because the promo text can be edited while the check is on its way;
    // the code that gets applied is the one that was checked.
    const QString code = m_promoText.trimmed().toUpper();
    if (!promoCodeWellFormed(code, promoHint())) {
        m_promoError = AppLocalizations::instance()->promoCodeFormatRule();
        emit viewChanged();
        co_return;
    }
    if (m_isApplyingPromo || m_disposed || !m_env.client)
        co_return;
    m_isApplyingPromo = true;
    m_promoError.reset();
    emit viewChanged();
    QPointer<PaymentScreen> self(this);
    std::optional<QString> thrown;
    try {
        // The client as the order's creation left it: the check alone
        // prepares nothing.
        PromoApi promos(*m_env.client);
        const ApiResponse<Json> answer = co_await promos.checkPromo(code);
        if (!self || m_disposed)
            co_return;
        if (answer.isSuccess() && answer.data) {
            m_appliedPromoCode = code;
            const std::optional<qint64> discount = Steps::integerOf(*answer.data, "discount");
            // A success without a readable discount still applies the code but leaves the discount
            // empty, which the balance tile and the cashback test read as 0.
            m_promoDiscount = discount ? std::optional<int>(static_cast<int>(*discount)) : std::nullopt;
            m_promoError.reset();
        } else {
            // A refused code also removes one that was applied earlier, so the last check alone
            // decides what the payment carries.
            m_appliedPromoCode.reset();
            m_promoDiscount.reset();
            m_promoError = PaymentTexts::promoFailureText(answer.code, answer.message);
        }
    } catch (...) {
        thrown = Steps::describe(std::current_exception());
    }
    if (!self || m_disposed)
        co_return;
    if (thrown) {
        m_appliedPromoCode.reset();
        m_promoDiscount.reset();
        m_promoError = PaymentTexts::exceptionText(*thrown);
    }
    // Reached on success, refusal and exception alike. The earlier returns leave the flag set, but
    // then the screen is gone or disposed and takes no more codes.
    m_isApplyingPromo = false;
    // The balance tile reads the discount.
    rebuildMethods();
    emit viewChanged();
}

void PaymentScreen::removePromoCode()
{
    if (m_disposed)
        return;
    m_appliedPromoCode.reset();
    m_promoDiscount.reset();
    m_promoText.clear();
    m_promoError.reset();
    rebuildMethods();
    emit viewChanged();
}

// ---- small state changes ------------------------------------------------------------

void PaymentScreen::setState(State state)
{
    if (m_disposed)
        return;
    m_state = state;
    emit viewChanged();
}

void PaymentScreen::showError(const QString &message)
{
    if (m_disposed)
        return;
    // The message is set before the state, because setState emits viewChanged and the views read
    // errorText in answer to it.
    m_errorMessage = message;
    setState(Error);
}

void PaymentScreen::setBusy(bool busy)
{
    m_isBusy = busy;
    emit viewChanged();
}

void PaymentScreen::setCountdown(int seconds)
{
    m_countdownSeconds = seconds;
    emit viewChanged();
}

void PaymentScreen::rebuildMethods()
{
    // The list is built from all its inputs at once, so whoever changes the methods, amount,
    // balance, discount or selection has to call this afterwards; the model does not watch them.
    m_methods->update(m_paymentMethods, Steps::cents(m_amount), m_walletBalance, m_promoDiscount, selectedMethod());
}

void PaymentScreen::resetOrderState()
{
    // Forgets everything tied to one order or subscription, including the promo code, and keeps
    // the purchase itself: product, amount, quantity and plan. The order id is not cleared here.
    // The caller has to do that, once the order is known to be cancelled.
    m_selectedMethod.reset();
    m_subscriptionId.reset();
    m_paymentIntentId.reset();
    m_publishableKey.reset();
    m_paymentId.reset();
    m_redirectUrl.reset();
    m_errorMessage.reset();
    m_appliedPromoCode.reset();
    m_promoDiscount.reset();
    m_promoError.reset();
    m_promoText.clear();
    m_pollDeadline.reset();
    m_paymentMethods.clear();
    m_pollCount = 0;
    m_countdownSeconds = 0;
    m_cancelFailures = 0;
    m_completed = false;
    m_paymentSettled = false;
    // Comes after the fields are cleared, so the list becomes empty and no tile of the old order
    // can be chosen.
    rebuildMethods();
    emit viewChanged();
}

void PaymentScreen::closeWith(const QVariant &result)
{
    if (m_disposed || m_closed)
        return;
    // Set before the signal, so a handler that leads back here cannot close the sheet twice.
    // rejectMethod uses the same flag, which makes its signal and closeRequested exclude each
    // other.
    m_closed = true;
    emit closeRequested(result);
}

// ---- the buttons ----------------------------------------------------------------

void PaymentScreen::start()
{
    if (m_started || m_disposed)
        return;
    m_started = true;
    // The returned task is dropped on purpose here and in the button handlers: a QCoro task starts
    // running at the call and goes on without its handle. m_started keeps a second call from
    // creating another order.
    createOrderTracked();
}

void PaymentScreen::selectMethod(const QString &methodId)
{
    // The method is fixed once payment has begun; polling, the QR hint and the result map go on
    // reading the same selection.
    if (m_state != SelectMethod || methodId.isEmpty())
        return;
    for (const PaymentMethodListModel::Tile &t : m_methods->tiles()) {
        if (t.id == methodId && !t.enabled)
            return; // a disabled tile ignores taps
    }
    m_selectedMethod = methodId;
    // The ids do not change, so the model refreshes its rows in place and the tiles keep their
    // focus.
    rebuildMethods();
    emit viewChanged();
}

void PaymentScreen::pressPrimary()
{
    // This also stops double presses: each action below changes the state before its first wait,
    // so a second press finds the button disabled or another step showing.
    if (!primaryEnabled())
        return;
    switch (m_state) {
    case SelectMethod:
        createPayment();
        break;
    case CardInput:
        submitCard();
        break;
    case Error:
        retryAfterError();
        break;
    default:
        break;
    }
}

void PaymentScreen::pressCancel()
{
    if (cancelEnabled())
        closeAndCancel();
}

void PaymentScreen::dispose()
{
    stopPolling();
    // Card data, the processor's key and the promo field live no longer
    // than the sheet.
    m_cardForm->clear();
    m_publishableKey.reset();
    m_promoText.clear();
    // From here on setState, showError and closeWith do nothing, and waiting coroutines stop at
    // their next test of the flag. A server cancellation already under way does not test it and
    // still goes out.
    m_disposed = true;
}

// ---- the client ----------------------------------------------------------------

std::optional<QString> PaymentScreen::sessionToken() const
{
    if (!m_env.api)
        return std::nullopt;
    std::optional<QString> token = m_env.api->account()->token();
    // An empty token counts as signed out, so callers need to test only for a missing one.
    if (token && token->isEmpty())
        return std::nullopt;
    return token;
}

QCoro::Task<std::optional<QString>> PaymentScreen::prepareClient()
{
    std::optional<QString> token = sessionToken();
    if (!token || !m_env.client)
        co_return std::nullopt;
    ApiClient *client = m_env.client;
    // The endpoint is looked up only when the client has none yet. This is the one wait in here,
    // so when an endpoint is known the client is ready without suspending.
    if (!client->hasEndpoint()) {
        QPointer<PaymentScreen> self(this);
        co_await client->initialize();
        if (!self)
            co_return std::nullopt;
    }
    client->setToken(token);
    const QString access = AppSettings::instance().string(QString::fromLatin1(AppSettings::AccessValue));
    // An empty setting clears the room id instead of sending an empty one, so a value from an
    // earlier call does not linger in the shared client.
    client->setRoomId(access.isEmpty() ? std::nullopt : std::optional<QString>(access));
    co_return token;
}

// ---- order and subscription ------------------------------------------------------------

QCoro::Task<> PaymentScreen::createOrderTracked()
{
    // closeAndCancel waits on this latch when Cancel is pressed during the creation; otherwise it
    // would find no order id and leave the new order pending. It is shared, so it can still be
    // opened and waited on when the screen is gone or the member was reset.
    auto latch = std::make_shared<Latch>();
    m_orderCreation = latch;
    QPointer<PaymentScreen> self(this);
    co_await createOrder();
    latch->open();
    // Cleared only if it is still this call's latch, so that a newer creation's latch is not lost.
    if (self && m_orderCreation == latch)
        m_orderCreation.reset();
}

// The opening an order's or a subscription's creation shares: the processing
// state, a provider, a session and a prepared client. False when the step
// cannot go on: its error is shown, or the sheet is gone.
QCoro::Task<bool> PaymentScreen::beginCreation()
{
    const AppLocalizations &l = *AppLocalizations::instance();
    m_completed = false;
    setState(Processing);
    if (!m_env.api) {
        showError(l.unableToConnectServer());
        co_return false;
    }
    // Tested before the first wait, so a signed-out user gets the answer without a server lookup.
    // prepareClient reads the session again, and its result is tested below.
    if (!sessionToken()) {
        showError(l.loginToPurchase());
        co_return false;
    }
    QPointer<PaymentScreen> self(this);
    const std::optional<QString> token = co_await prepareClient();
    if (!self || m_disposed)
        co_return false;
    if (!token) {
        showError(l.loginToPurchase());
        co_return false;
    }
    co_return true;
}

QCoro::Task<> PaymentScreen::createOrder()
{
    const AppLocalizations &l = *AppLocalizations::instance();
    if (m_isSubscription) {
        co_await createSubscription();
        co_return;
    }
    // A remaining id means an order that was neither completed nor cancelled. Refusing here keeps
    // one sheet from leaving two pending orders behind.
    if (m_orderId) {
        showError(l.pendingOrderMustBeCancelled());
        co_return;
    }
    QPointer<PaymentScreen> self(this);
    try {
        const bool ready = co_await beginCreation();
        if (!ready || !self || m_disposed)
            co_return;
        const QString productId = Steps::variantText(m_product.value(QStringLiteral("id")));
        Steps::info(QStringLiteral("[Payment] createOrder: productId=%1, quantity=%2").arg(productId).arg(m_quantity));
        OrderApi orders(*m_env.client);
        const ApiResponse<Order> answer = co_await orders.createOrder(productId, m_quantity);
        if (!self || m_disposed)
            co_return;
        Steps::info(QStringLiteral("[Payment] createOrder response: success=%1, orderId=%2")
                                           .arg(answer.isSuccess() ? QStringLiteral("true") : QStringLiteral("false"),
                                                answer.data ? answer.data->id : QString()));
        if (!answer.isSuccess() || !answer.data) {
            showError(PaymentTexts::errorText(answer.code, answer.message));
            co_return;
        }
        // Stored before the key is decoded. If the key turns out to be unreadable, the exception
        // leads to the error state with the id kept, and Try Again or Cancel can still cancel the
        // order on the server.
        m_orderId = answer.data->id;
        m_paymentMethods = answer.data->paymentMethods;
        rebuildMethods();
        if (answer.data->pk) {
            m_publishableKey = decodePublishableKey(*answer.data->pk);
            // Thrown to reach the handler below, which logs it and shows it like any other failure
            // of this step.
            if (!m_publishableKey)
                throw ClientError(ClientError::Kind::Format, QStringLiteral("the order's key is not Base64 of UTF-8 text"));
        }
        setState(SelectMethod);
    } catch (...) {
        const QString error = Steps::describe(std::current_exception());
        if (!self || m_disposed)
            co_return;
        Steps::warn(QStringLiteral("[Payment] createOrder error: %1").arg(error));
        showError(PaymentTexts::exceptionText(error));
    }
}

QCoro::Task<> PaymentScreen::createSubscription()
{
    const AppLocalizations &l = *AppLocalizations::instance();
    if (m_subscriptionId) {
        showError(l.subscriptionInProgress());
        co_return;
    }
    QPointer<PaymentScreen> self(this);
    try {
        const bool ready = co_await beginCreation();
        if (!ready || !self || m_disposed)
            co_return;
        // An explicitly set plan wins; the product's name is used only when there is none.
        QString plan = m_planName;
        if (plan.isEmpty())
            plan = Steps::variantText(m_product.value(QStringLiteral("name")));
        Steps::info(QStringLiteral("[Payment] createSubscription: plan=%1").arg(plan));
        SubscribeApi subscriptions(*m_env.client);
        const ApiResponse<Json> answer = co_await subscriptions.createSubscription(plan);
        if (!self || m_disposed)
            co_return;
        const QString status = answer.data ? Steps::textOf(*answer.data, "status") : QString();
        Steps::info(QStringLiteral("[Payment] createSubscription response: success=%1, status=%2")
                                           .arg(answer.isSuccess() ? QStringLiteral("true") : QStringLiteral("false"), status));
        if (!answer.isSuccess() || !answer.data) {
            showError(PaymentTexts::errorText(answer.code, answer.message));
            co_return;
        }
        m_subscriptionId = Steps::textOf(*answer.data, "subscription_id");
        m_paymentIntentId = Steps::textOf(*answer.data, "payment_intent_id");
        const QString pk = Steps::textOf(*answer.data, "pk");
        if (!pk.isEmpty()) {
            m_publishableKey = decodePublishableKey(pk);
            if (!m_publishableKey)
                throw ClientError(ClientError::Kind::Format, QStringLiteral("the subscription's key is not Base64 of UTF-8 text"));
        }
        // A subscription offers the card alone, whatever the answer contains, so the sheet shows a
        // single tile.
        m_paymentMethods = {QStringLiteral("card")};
        rebuildMethods();
        setState(SelectMethod);
    } catch (...) {
        const QString error = Steps::describe(std::current_exception());
        if (!self || m_disposed)
            co_return;
        Steps::warn(QStringLiteral("[Payment] createSubscription error: %1").arg(error));
        showError(PaymentTexts::exceptionText(error));
    }
}

// ---- payment ----------------------------------------------------------------

QCoro::Task<> PaymentScreen::createPayment(std::optional<QString> cardToken)
{
    const AppLocalizations &l = *AppLocalizations::instance();
    const QString method = selectedMethod();
    // Without a method or something to pay for, nothing happens and the state stays as it is.
    const std::optional<QString> reference = m_isSubscription ? m_subscriptionId : m_orderId;
    if (method.isEmpty() || !reference)
        co_return;
    // With nothing left to pay, the card form and the Apple purchase are skipped and the backend
    // is asked directly. A missing discount compares unequal to 100.
    const bool fullyDiscounted = m_promoDiscount == 100;
    // A card payment passes here twice: first without a token, which only opens the form, then
    // from submitCard with the token, which carries on to the backend.
    if (method == QLatin1String("card") && !cardToken && !fullyDiscounted) {
        setState(CardInput);
        co_return;
    }
    if (method == QLatin1String("apple") && !fullyDiscounted) {
        co_await payWithApple();
        co_return;
    }
    // Comes after the card test, so a card subscription arrives here with its token, or without
    // one only when it is fully discounted.
    if (m_isSubscription) {
        co_await confirmSubscription(std::move(cardToken));
        co_return;
    }
    setState(Processing);
    if (!sessionToken()) {
        showError(l.sessionExpired());
        co_return;
    }
    QPointer<PaymentScreen> self(this);
    std::optional<QString> thrown;
    try {
        const bool signedIn = co_await clientWithSession();
        if (!signedIn)
            co_return;
        Steps::info(QStringLiteral("[Payment] createPayment: orderId=%1, method=%2, hasToken=%3, hasPromo=%4")
                                           .arg(orderId(), method, cardToken ? QStringLiteral("true") : QStringLiteral("false"),
                                                m_appliedPromoCode ? QStringLiteral("true") : QStringLiteral("false")));
        PaymentApi payments(*m_env.client);
        const ApiResponse<Json> answer = co_await payments.createPayment(method, orderId(), m_appliedPromoCode, cardToken);
        if (!self || m_disposed)
            co_return;
        const std::optional<qint64> id = answer.data ? Steps::integerOf(*answer.data, "id") : std::nullopt;
        const QString status = answer.data ? Steps::textOf(*answer.data, "status") : QString();
        Steps::info(QStringLiteral("[Payment] createPayment response: success=%1, paymentId=%2, status=%3")
                                           .arg(answer.isSuccess() ? QStringLiteral("true") : QStringLiteral("false"),
                                                id ? QString::number(*id) : QStringLiteral("null"), status));
        if (!answer.isSuccess() || !answer.data) {
            // A refused method cannot be mended by trying again on this sheet, so it is closed
            // through rejectMethod. Other refusals are shown as errors with Try Again.
            if (PaymentTexts::isMethodValidationError(answer.message))
                co_await rejectMethod();
            else
                showError(PaymentTexts::errorText(answer.code, answer.message));
            co_return;
        }
        // The id and the redirect address must be stored before applyOutcome, which chooses by the
        // address and may start the polling that needs the id. An answer without an address clears
        // an earlier one.
        m_paymentId = id;
        const QString url = Steps::textOf(*answer.data, "redirect_url");
        m_redirectUrl = url.isEmpty() ? std::nullopt : std::optional<QString>(url);
        // The backend's figure replaces the one from the promo check, so the cashback shown
        // matches what was really applied. Without the field the earlier figure stays.
        if (const std::optional<qint64> discount = Steps::integerOf(*answer.data, "promo_discount"))
            m_promoDiscount = static_cast<int>(*discount);
        applyOutcome(status);
    } catch (...) {
        // Only the text is kept here, because C++ does not allow co_await inside a catch handler
        // and rejectMethod has to be awaited.
        thrown = Steps::describe(std::current_exception());
    }
    if (!thrown || !self || m_disposed)
        co_return;
    Steps::warn(QStringLiteral("[Payment] createPayment error: %1").arg(*thrown));
    if (PaymentTexts::isMethodValidationError(*thrown))
        co_await rejectMethod();
    else
        showError(PaymentTexts::exceptionText(*thrown));
}

QCoro::Task<> PaymentScreen::submitCard()
{
    if (m_state != CardInput || !m_cardForm->complete())
        co_return;
    // Set before the token is requested, so a second press on Pay Now finds another state and
    // cannot send the card twice.
    setState(Processing);
    QPointer<PaymentScreen> self(this);
    QString key = m_publishableKey.value_or(QString());
    QString number = m_cardForm->number();
    QString expiry = m_cardForm->expiry();
    QString cvc = m_cardForm->cvc();
    QCoro::Task<CardTokenResult> request =
        m_tokenClient->createToken(std::move(key), std::move(number), std::move(expiry), std::move(cvc));
    const CardTokenResult result = co_await std::move(request);
    if (!self || m_disposed)
        co_return;
    // No token means the card was not accepted for payment; the order itself is untouched. The
    // token client's own text is preferred, with a general one when it is empty.
    if (!result.token) {
        showError(result.error.isEmpty() ? AppLocalizations::instance()->failedProcessCard() : result.error);
        co_return;
    }
    co_await createPayment(result.token);
}

QCoro::Task<> PaymentScreen::payWithApple()
{
    const AppLocalizations &l = *AppLocalizations::instance();
    if (!m_orderId)
        co_return;
    setState(Processing);
    if (!sessionToken()) {
        showError(l.sessionExpired());
        co_return;
    }
    QPointer<PaymentScreen> self(this);
    std::optional<QString> thrown;
    try {
        const QString sku = Steps::variantText(m_product.value(QStringLiteral("apple_sku")));
        if (sku.isEmpty()) {
            showError(l.productNotAvailableApplePay());
            co_return;
        }
        AppleIapService *store = AppleIapService::instance();
        Steps::info(QStringLiteral("[Payment] Apple IAP: Initializing"));
        const bool ready = co_await store->initialize();
        if (!self || m_disposed)
            co_return;
        if (!ready) {
            showError(l.applePurchaseUnavailable());
            co_return;
        }
        Steps::info(QStringLiteral("[Payment] Apple IAP: Starting purchase"));
        const std::optional<QString> verification = co_await store->purchase(sku);
        if (!self || m_disposed)
            co_return;
        if (!verification) {
            showError(l.purchaseCancelledOrFailed());
            co_return;
        }
        Steps::info(QStringLiteral("[Payment] Apple IAP: Purchase completed"));
        // The store's dialog may have been open for long, so the session is read and the client
        // prepared again before the purchase is reported.
        const bool signedIn = co_await clientWithSession();
        if (!signedIn)
            co_return;
        Steps::info(QStringLiteral("[Payment] Apple IAP: Sending to backend for verification"));
        PaymentApi payments(*m_env.client);
        const QString method = QStringLiteral("apple");
        const QString order = orderId();
        // The store's verification travels in the place where a card payment carries its token.
        const ApiResponse<Json> answer = co_await payments.createPayment(method, order, m_appliedPromoCode, verification);
        if (!self || m_disposed)
            co_return;
        const QString status = answer.data ? Steps::textOf(*answer.data, "status") : QString();
        Steps::info(QStringLiteral("[Payment] Apple IAP: Backend response: success=%1, status=%2")
                        .arg(answer.isSuccess() ? QStringLiteral("true") : QStringLiteral("false"), status));
        if (!answer.isSuccess() || !answer.data) {
            showError(PaymentTexts::errorText(answer.code, answer.message));
            co_return;
        }
        // This path does not poll: any status but a final success is shown as a failed
        // verification, together with the status text.
        if (!Steps::isFinalSuccess(status)) {
            showError(l.paymentVerificationFailed() + QStringLiteral(": ") + status);
            co_return;
        }
        m_paymentId = Steps::integerOf(*answer.data, "id");
        Steps::info(QStringLiteral("[Payment] Apple IAP: confirmOrder: orderId=%1").arg(orderId()));
        OrderApi orders(*m_env.client);
        const ApiResponse<Order> confirmed = co_await orders.confirmOrder(orderId());
        Q_UNUSED(confirmed)
        if (!self || m_disposed)
            co_return;
        onPaymentSucceeded();
    } catch (...) {
        thrown = Steps::describe(std::current_exception());
    }
    if (!thrown || !self || m_disposed)
        co_return;
    Steps::warn(QStringLiteral("[Payment] Apple IAP error: %1").arg(*thrown));
    showError(l.applePurchaseFailed());
}

QCoro::Task<> PaymentScreen::confirmSubscription(std::optional<QString> cardToken)
{
    const AppLocalizations &l = *AppLocalizations::instance();
    setState(Processing);
    if (!sessionToken()) {
        showError(l.sessionExpired());
        co_return;
    }
    QPointer<PaymentScreen> self(this);
    std::optional<QString> thrown;
    try {
        const bool signedIn = co_await clientWithSession();
        if (!signedIn)
            co_return;
        Steps::info(QStringLiteral("[Payment] confirmSubscription: subscriptionId=%1, method=%2, hasToken=%3")
                                           .arg(subscriptionId(), selectedMethod(),
                                                cardToken ? QStringLiteral("true") : QStringLiteral("false")));
        SubscribeApi subscriptions(*m_env.client);
        const ApiResponse<Json> answer =
            co_await subscriptions.confirmSubscription(selectedMethod(), paymentIntentId(), subscriptionId(), cardToken);
        if (!self || m_disposed)
            co_return;
        const QString status = answer.data ? Steps::textOf(*answer.data, "status") : QString();
        Steps::info(QStringLiteral("[Payment] confirmSubscription response: success=%1, status=%2")
                                           .arg(answer.isSuccess() ? QStringLiteral("true") : QStringLiteral("false"), status));
        if (!answer.isSuccess() || !answer.data) {
            if (PaymentTexts::isMethodValidationError(answer.message))
                co_await rejectMethod();
            else
                showError(PaymentTexts::errorText(answer.code, answer.message));
            co_return;
        }
        const QString url = Steps::textOf(*answer.data, "redirect_url");
        m_redirectUrl = url.isEmpty() ? std::nullopt : std::optional<QString>(url);
        const QString intent = Steps::textOf(*answer.data, "payment_intent_id");
        // Polling asks for the subscription by this id, so it is replaced only when the answer
        // names a new one. An empty value would lose the id from the creation.
        if (!intent.isEmpty())
            m_paymentIntentId = intent;
        applyOutcome(status);
    } catch (...) {
        thrown = Steps::describe(std::current_exception());
    }
    if (!thrown || !self || m_disposed)
        co_return;
    Steps::warn(QStringLiteral("[Payment] confirmSubscription error: %1").arg(*thrown));
    if (PaymentTexts::isMethodValidationError(*thrown))
        co_await rejectMethod();
    else
        showError(PaymentTexts::exceptionText(*thrown));
}

void PaymentScreen::applyOutcome(const QString &status)
{
    // The order of the tests matters: a payment already final ends here even if the answer also
    // carries a redirect address, and without an address polling alone finds the result.
    if (Steps::isFinalSuccess(status))
        onPaymentSucceeded();
    else if (m_redirectUrl)
        openRedirect();
    else
        startPolling();
}

void PaymentScreen::openRedirect()
{
    const QUrl url(redirectUrl(), QUrl::TolerantMode);
    // An address that cannot be parsed gets an empty scheme. It then matches neither test below
    // and ends up as a QR code.
    const QString scheme = url.isValid() ? url.scheme().toLower() : QString();
    if (scheme == QLatin1String("http")) {
        // Payment pages are accepted over https only.
        Steps::warn(QStringLiteral("[Payment] openRedirect: refused a payment address that is not https"));
        showError(AppLocalizations::instance()->paymentNotCompleted());
        return;
    }
    // On a desktop platform the test is false, so an https page is drawn as a QR code to be paid
    // on another device.
    if (scheme == QLatin1String("https") && m_env.isMobilePlatform && m_env.isMobilePlatform()) {
        setState(Redirecting);
        // A failed launch is only logged. The state stays Redirecting and polling starts anyway,
        // so the sheet ends by a result, the timeout or Cancel.
        if (!m_env.openUrl || !m_env.openUrl(url))
            Steps::warn(QStringLiteral("Failed to launch URL: the system could not open it"));
    } else {
        // Other schemes (app links) are only ever drawn, never opened.
        setState(QrCode);
    }
    startPolling();
}


// The backend refused the method: the pending order goes, then the sheet
// closes and the page explains.
QCoro::Task<> PaymentScreen::rejectMethod()
{
    stopPolling();
    // A completed purchase has no pending order to cancel; its id must not reach the server as a
    // cancellation.
    const std::optional<QString> pending = m_completed ? std::nullopt : m_orderId;
    QPointer<PaymentScreen> self(this);
    if (pending && !pending->isEmpty()) {
        const bool cancelled = co_await cancelOnServer(*pending);
        if (!self || m_disposed)
            co_return;
        if (cancelled && m_orderId == pending)
            m_orderId.reset();
    }
    // The sheet closes whether or not the cancellation worked. Setting m_closed keeps a later
    // closeWith from sending a second ending.
    if (m_disposed || m_closed)
        co_return;
    m_closed = true;
    emit methodRejected();
}

// ---- polling ----------------------------------------------------------------

void PaymentScreen::startPolling()
{
    m_pollCount = 0;
    m_ticker->stop();
    // Answers to checks of an earlier round carry the old number and are ignored when they arrive.
    // Clearing the mark below lets the new round ask without waiting for them.
    ++m_pollGeneration;
    m_checkInFlight.reset();
    Steps::info(QStringLiteral("[Payment] startPolling: paymentId=%1, interval=%2s")
                                       .arg(m_paymentId ? QString::number(*m_paymentId) : QStringLiteral("null"))
                                       .arg(kPollInterval.count()));
    // Monotonic time is used so that a change of the system clock neither skips nor delays a
    // check. The first check comes one full interval from now, not at once.
    m_pollDeadline = Clock::instance().monotonicNow() + kPollInterval;
    m_countdownSeconds = static_cast<int>(kPollInterval.count());
    m_ticker->start();
    // The QR code and the redirect notice stay visible while polling; from other states the sheet
    // switches to Polling. openRedirect relies on this and sets its state first.
    if (m_state != QrCode && m_state != Redirecting)
        setState(Polling);
    else
        emit viewChanged();
}

void PaymentScreen::stopPolling()
{
    m_ticker->stop();
    m_pollDeadline.reset();
    // Stopping the ticker does not recall a check already sent, so the new number makes its answer
    // count for nothing.
    ++m_pollGeneration;
    m_checkInFlight.reset();
}

void PaymentScreen::pollTick()
{
    if (!m_pollDeadline || m_disposed)
        return;
    const std::chrono::milliseconds now = Clock::instance().monotonicNow();
    // The cast drops the fraction: with 4.9 seconds left the countdown shows 4, and with 0.9 left
    // it gives 0 and the check starts. A check can therefore begin just under a second before its
    // deadline.
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(*m_pollDeadline - now).count();
    if (left > 0) {
        if (left != m_countdownSeconds)
            setCountdown(static_cast<int>(left));
        return;
    }
    // The next interval runs from now and not from the old deadline, so after a long pause a
    // single check follows instead of a burst.
    m_pollDeadline = now + kPollInterval;
    setCountdown(static_cast<int>(kPollInterval.count()));
    checkStatus();
}

QCoro::Task<> PaymentScreen::checkStatus()
{
    const std::optional<QString> reference = m_isSubscription ? m_paymentIntentId : m_orderId;
    if (!reference || m_disposed)
        co_return;
    // Counted before the tests below, so turns that send nothing, because a check is still under
    // way or the session is missing, also bring the timeout nearer.
    ++m_pollCount;
    // The turn that reaches the limit asks nothing more: with a limit of 5, at most four checks
    // would go out. stopPolling comes first so that no late answer replaces the error.
    if (m_pollCount >= kTimeoutCheck) {
        stopPolling();
        showError(AppLocalizations::instance()->paymentVerificationTimeout());
        co_return;
    }
    // One check at a time: while one is on its way, it answers for this turn.
    if (m_checkInFlight)
        co_return;
    if (!sessionToken() || (!m_isSubscription && !m_paymentId))
        co_return;
    const int generation = m_pollGeneration;
    // Each check gets its own number, so that one finishing late can clear its own mark but not
    // that of a check from a newer round.
    const int flight = ++m_nextCheck;
    m_checkInFlight = flight;
    QPointer<PaymentScreen> self(this);
    const CheckOutcome outcome = co_await queryStatus();
    if (!self || m_disposed)
        co_return;
    if (m_checkInFlight == flight)
        m_checkInFlight.reset();
    // A result after the polling stopped (a final state, Cancel, Try Again)
    // changes nothing.
    if (generation != m_pollGeneration || m_state == Success || m_state == Error)
        co_return;
    if (outcome == CheckOutcome::Succeeded) {
        onPaymentSucceeded();
    } else if (outcome == CheckOutcome::Declined) {
        stopPolling();
        showError(AppLocalizations::instance()->paymentWasDeclined());
    }
}

QCoro::Task<PaymentScreen::CheckOutcome> PaymentScreen::queryStatus()
{
    // One look at the server, shared by polling, Try Again and Cancel. Whatever goes wrong, from a
    // missing session to an exception, comes back as Pending: a network failure must not look like
    // a declined payment, and callers need no handler of their own.
    QPointer<PaymentScreen> self(this);
    try {
        const std::optional<QString> token = co_await prepareClient();
        if (!self || m_disposed || !token)
            co_return CheckOutcome::Pending;
        if (m_isSubscription) {
            Steps::info(QStringLiteral("[Payment] checkSubscriptionStatus: paymentIntentId=%1, pollCount=%2")
                                               .arg(paymentIntentId()).arg(m_pollCount));
            SubscribeApi subscriptions(*m_env.client);
            const ApiResponse<Json> answer = co_await subscriptions.getStatus(paymentIntentId());
            if (!self || m_disposed || !answer.isSuccess() || !answer.data)
                co_return CheckOutcome::Pending;
            const QString status = Steps::textOf(*answer.data, "status");
            Steps::info(QStringLiteral("[Payment] checkSubscriptionStatus response: status=%1").arg(status));
            if (Steps::isFinalSuccess(status))
                co_return CheckOutcome::Succeeded;
            co_return Steps::isDeclined(status) ? CheckOutcome::Declined : CheckOutcome::Pending;
        }
        // An order takes two steps, first the payment and then the order's confirmation. Once the
        // payment is known to be settled, later checks go straight to the second step.
        if (!m_paymentSettled) {
            Steps::info(QStringLiteral("[Payment] checkPaymentStatus: paymentId=%1, pollCount=%2")
                                               .arg(m_paymentId ? *m_paymentId : 0)
                                               .arg(m_pollCount));
            PaymentApi payments(*m_env.client);
            const ApiResponse<Json> answer = co_await payments.confirmPayment(m_paymentId.value_or(0));
            if (!self || m_disposed || !answer.isSuccess() || !answer.data)
                co_return CheckOutcome::Pending;
            const QString status = Steps::textOf(*answer.data, "status");
            Steps::info(QStringLiteral("[Payment] checkPaymentStatus response: status=%1").arg(status));
            if (Steps::isDeclined(status))
                co_return CheckOutcome::Declined;
            if (!Steps::isFinalSuccess(status))
                co_return CheckOutcome::Pending;
            // Remembered even if the confirmation below fails. Try Again and Cancel read it to
            // avoid cancelling an order that has been paid.
            m_paymentSettled = true;
        }
        // Paid: the order counts only once the backend confirms it; a refusal
        // is confirmed again at the next check.
        Steps::info(QStringLiteral("[Payment] confirmOrder: orderId=%1").arg(orderId()));
        OrderApi orders(*m_env.client);
        const ApiResponse<Order> confirmed = co_await orders.confirmOrder(orderId());
        if (!self || m_disposed)
            co_return CheckOutcome::Pending;
        if (!confirmed.isSuccess()) {
            Steps::warn(QStringLiteral("[Payment] confirmOrder refused: code=%1").arg(confirmed.code));
            co_return CheckOutcome::Pending;
        }
        co_return CheckOutcome::Succeeded;
    } catch (...) {
        const QString error = Steps::describe(std::current_exception());
        if (self)
            Steps::warn(QStringLiteral("[Payment] checkPaymentStatus error: %1").arg(error));
        co_return CheckOutcome::Pending;
    }
}

void PaymentScreen::onPaymentSucceeded()
{
    // Several paths can find the same success, such as a poll and the last look during a
    // cancellation; only the first one has an effect.
    if (m_completed || m_disposed)
        return;
    stopPolling();
    m_completed = true;
    setState(Success);
    if (m_isSubscription && m_env.api) {
        // The membership changes once the backend has booked the
        // subscription: each refresh asks anew instead of taking a cached
        // answer. The client outlives the provider.
        const QPointer<ApiProvider> api = m_env.api;
        ApiClient *client = m_env.client;
        for (const std::chrono::seconds delay : kMembershipRefreshes) {
            // The timers hang on the provider and capture nothing of the screen, because the sheet
            // closes before or between these refreshes and they must go on without it.
            Timer::singleShot(delay, api.data(), [api, client] {
                if (!api)
                    return;
                if (client)
                    client->invalidateUserCache();
                api->membership()->refreshMembership();
            });
        }
    }
    // Tied to the screen, so nothing fires if it is destroyed first. The result map is put
    // together only when the timer fires.
    Timer::singleShot(kCloseAfterSuccess, this, [this] { closeWith(resultMap()); });
}

// The client prepared with the session for a payment step; false when the
// sheet went away meanwhile or there is no session (its text then shown).
QCoro::Task<bool> PaymentScreen::clientWithSession()
{
    QPointer<PaymentScreen> self(this);
    const std::optional<QString> token = co_await prepareClient();
    if (!self || m_disposed)
        co_return false;
    if (!token) {
        showError(AppLocalizations::instance()->sessionExpired());
        co_return false;
    }
    co_return true;
}

// ---- Try Again and Cancel ------------------------------------------------------------

QCoro::Task<bool> PaymentScreen::cancelOnServer(QString orderId)
{
    // Reports a missing session, a refusal and an exception alike as false, so callers only learn
    // whether the order is certainly gone. The id is a copy of its own, which stays valid when the
    // member is reset during the wait.
    QPointer<PaymentScreen> self(this);
    try {
        const std::optional<QString> token = co_await prepareClient();
        if (!self || !token)
            co_return false;
        OrderApi orders(*m_env.client);
        const ApiResponse<Json> answer = co_await orders.cancelOrder(orderId);
        if (!self)
            co_return false;
        if (!answer.isSuccess())
            Steps::warn(QStringLiteral("[Payment] cancelOrder refused: code=%1").arg(answer.code));
        co_return answer.isSuccess();
    } catch (...) {
        const QString error = Steps::describe(std::current_exception());
        if (self)
            Steps::warn(QStringLiteral("[Payment] cancelOrder error: %1").arg(error));
        co_return false;
    }
}

QCoro::Task<> PaymentScreen::retryAfterError()
{
    if (m_isBusy || m_state != Error)
        co_return;
    stopPolling();
    m_errorMessage.reset();
    // Leaves the error state before the first wait, so a second press on Try Again does not get
    // past the test above.
    setState(Processing);
    QPointer<PaymentScreen> self(this);
    // A paid order whose confirmation failed is confirmed again, never
    // cancelled for a new one.
    if (m_paymentSettled && !m_completed) {
        // The payment is already settled, so this look only repeats the order's confirmation. If
        // it is refused again, the error returns and the paid order is kept.
        const CheckOutcome outcome = co_await queryStatus();
        if (!self || m_disposed)
            co_return;
        if (outcome == CheckOutcome::Succeeded)
            onPaymentSucceeded();
        else
            showError(AppLocalizations::instance()->paymentVerificationTimeout());
        co_return;
    }
    const std::optional<QString> pending = m_completed ? std::nullopt : m_orderId;
    // Having no pending order counts as cancelled, so an error that came before the order existed
    // leads straight to a new creation.
    bool cancelled = true;
    if (pending && !pending->isEmpty()) {
        cancelled = co_await cancelOnServer(*pending);
        if (!self || m_disposed)
            co_return;
    }
    // The order id is kept after a failure, so the next Try Again or Cancel tries the same order
    // again. No new order is created beside it.
    if (!cancelled) {
        const QString text = AppLocalizations::instance()->cancelPendingOrderFailed();
        showError(text);
        emit errorNotice(text);
        co_return;
    }
    // Must happen before the creation below, because createOrder refuses to run while an order id
    // is set.
    if (m_orderId == pending)
        m_orderId.reset();
    resetOrderState();
    co_await createOrderTracked();
}

QCoro::Task<> PaymentScreen::closeAndCancel()
{
    if (m_isBusy || m_state == Success || m_closed)
        co_return;
    // Worked out before the waits below, because the state can change while they last. A settled
    // payment counts even when the sheet already shows an error.
    const bool waitingForPayment =
        (m_state == QrCode || m_state == Redirecting || m_state == Polling || m_paymentSettled) && !m_completed;
    setBusy(true);
    stopPolling();
    QPointer<PaymentScreen> self(this);
    // The local copy keeps the latch alive while waiting, since createOrderTracked drops the
    // member when it finishes. Afterwards the id of the new order is known and it can be
    // cancelled.
    if (const std::shared_ptr<Latch> creation = m_orderCreation) {
        co_await creation->wait();
        if (!self || m_disposed)
            co_return;
    }
    // The user may have paid a moment ago: one last look before the order
    // is thrown away.
    if (waitingForPayment) {
        const CheckOutcome outcome = co_await queryStatus();
        if (!self || m_disposed)
            co_return;
        if (outcome == CheckOutcome::Succeeded) {
            setBusy(false);
            onPaymentSucceeded();
            co_return;
        }
        // Paid, but the backend has not confirmed the order yet: a paid
        // order is never thrown away. The user is sent to the order status.
        if (m_paymentSettled) {
            ++m_cancelFailures;
            // The first time, the error is shown and the sheet stays open; the second time it
            // closes without a result. The same counter serves failed cancellations below, so one
            // of each also closes the sheet.
            if (m_cancelFailures >= 2) {
                closeWith(QVariant());
                co_return;
            }
            // Set directly rather than through setBusy, because showError emits the change and the
            // views then see the error and the enabled buttons together.
            m_isBusy = false;
            showError(AppLocalizations::instance()->paymentVerificationTimeout());
            co_return;
        }
    }
    // Read only after the waits above, so an order whose creation finished in the meantime is
    // included.
    const std::optional<QString> pending = m_completed ? std::nullopt : m_orderId;
    bool cancelled = true;
    if (pending && !pending->isEmpty()) {
        cancelled = co_await cancelOnServer(*pending);
        if (!self || m_disposed)
            co_return;
        // The id is dropped only when the server agreed and it is still the same order. After a
        // refusal it stays, for the next attempt.
        if (cancelled && m_orderId == pending)
            m_orderId.reset();
    }
    if (cancelled) {
        closeWith(QVariant());
        co_return;
    }
    ++m_cancelFailures;
    if (m_cancelFailures >= 2) {
        // The order stays pending on the server; the sheet goes anyway.
        closeWith(QVariant());
        co_return;
    }
    const QString text = AppLocalizations::instance()->cancelPendingOrderFailed();
    m_isBusy = false;
    showError(text);
    // Sent in addition to the error state, for whoever shows notices outside the sheet's own error
    // text.
    emit errorNotice(text);
}

#include "moc_paymentscreen.cpp"
