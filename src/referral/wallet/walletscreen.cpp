/*
 * Runs the wallet page: it reads the amounts from the provider at each call, feeds the transaction
 * list and takes a withdrawal from button to reply. Changes of provider state, currency or
 * language all end in rebuild(), which refills the model and emits changed(). openWithdrawal()
 * creates the form only after its checks, and the form's submit callback leads back to
 * submitWithdrawal(), which on acceptance closes the sheet and starts a reload. These tasks can
 * outlive the page, the form and the provider, so they hold QPointers and test them after waiting.
 */
#include "walletscreen.h"

#include "apiclient.h"
#include "apiprovider.h"
#include "appicons.h"
#include "applocalizations.h"
#include "appsettings.h"
#include "datehelpers.h"
#include "guardedcall.h"
#include "haptics.h"
#include "korrinmessenger.h"
#include "moneytext.h"
#include "walletapi.h"

namespace walletscreen_detail {

struct WithdrawalReply
{
    qint64 code = 0;
    QString message;
};

// The result says only that the load has ended; what it brought is read from the provider's state.
QCoro::Task<bool> loadWallet(QPointer<ApiProvider> api)
{
    if (api) {
        auto load = api->wallet()->loadWallet();
        co_await std::move(load);
    }
    co_return true;
}

QCoro::Task<bool> loadRules(QPointer<ApiProvider> api)
{
    if (api) {
        auto load = api->referral()->loadReferralRules();
        co_await std::move(load);
    }
    co_return true;
}

// PUT "/wallet" over `client`, with the session's token and access value.
QCoro::Task<WithdrawalReply> sendWithdrawal(ApiClient *client, QString token, WithdrawalAccount account)
{
    if (!client->hasEndpoint()) {
        auto init = client->initialize();
        co_await std::move(init);
    }
    client->setToken(token);
    const QString access = AppSettings::instance().string(QString::fromLatin1(AppSettings::AccessValue));
    // An empty access value is passed on as no value at all, not as an empty text.
    client->setRoomId(access.isEmpty() ? std::nullopt : std::optional<QString>(access));
    // A local of the coroutine, so it lives until the reply is in.
    WalletApi wallet(*client);
    auto sent = wallet.submitWithdrawal(account);
    const ApiResponse<Json> answer = co_await std::move(sent);
    co_return WithdrawalReply{answer.code, answer.message};
}

// A finished task, for a callback that must return a task but is not a coroutine itself.
QCoro::Task<> nothing()
{
    co_return;
}

QString text(const char *key)
{
    return AppLocalizations::instance()->textOf(QLatin1String(key));
}

} // namespace walletscreen_detail

using namespace walletscreen_detail;

WalletScreen::WalletScreen(QObject *parent) : QObject(parent), m_model(new WalletTransactionModel(this))
{
    connect(AppIcons::instance(), &AppIcons::currencyChanged, this, &WalletScreen::rebuild);
    connect(AppLocalizations::instance(), &AppLocalizations::languageChanged, this, &WalletScreen::rebuild);
    // Last, because it ends in rebuild(), which needs the model from the initializer list.
    setEnvironment(ReferralEnvironment::app());
}

WalletScreen::~WalletScreen()
{
    // As a child the form would be deleted by QObject's destructor anyway, but only after this
    // class's members are gone. Here they still exist.
    if (m_form)
        delete m_form.data();
}

void WalletScreen::setEnvironment(ReferralEnvironment environment)
{
    m_env = std::move(environment);
    connectProviders();
    rebuild();
}

void WalletScreen::connectProviders()
{
    // Without this a replaced provider would go on triggering rebuilds. The currency and language
    // connections are not in the list and stay for the page's lifetime.
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    ApiProvider *api = m_env.api;
    if (!api)
        return;
    m_connections << connect(api->wallet(), &WalletState::changed, this, &WalletScreen::rebuild)
                  << connect(api->account(), &AccountState::changed, this, &WalletScreen::rebuild)
                  << connect(api->shop(), &ShopState::changed, this, &WalletScreen::rebuild);
}

void WalletScreen::rebuild()
{
    const Json none = Json::array();
    const ApiProvider *api = m_env.api;
    // The time is taken once per rebuild, so a text like "5 min ago" moves on only with the next
    // one. Without a provider the list becomes empty.
    m_model->setTransactions(api ? api->wallet()->walletTransactions() : none, api ? api->shop()->products() : none,
                             DateHelpers::nowUtc());
    emit changed();
}

qint64 WalletScreen::balance() const
{
    return m_env.api ? m_env.api->wallet()->balance() : 0;
}

qint64 WalletScreen::clearing() const
{
    return m_env.api ? m_env.api->wallet()->clearingBalance() : 0;
}

qint64 WalletScreen::available() const
{
    return m_env.api ? m_env.api->wallet()->availableBalance() : 0;
}

QString WalletScreen::balanceText() const
{
    return MoneyText::aud(balance());
}

QString WalletScreen::clearingText() const
{
    return MoneyText::aud(clearing());
}

QString WalletScreen::availableText() const
{
    return MoneyText::aud(available());
}

QString WalletScreen::walletId() const
{
    return m_env.api ? m_env.api->wallet()->walletId() : QString();
}

QString WalletScreen::currencyCode() const
{
    return AppIcons::instance()->currencyCode();
}

bool WalletScreen::isLoading() const
{
    return m_env.api && m_env.api->account()->isLoading();
}

void WalletScreen::showError(const QString &message) const
{
    KorrinMessenger::instance()->showError(message, m_view);
}

QCoro::Task<> WalletScreen::reload()
{
    QPointer<WalletScreen> self(this);
    QPointer<ApiProvider> api(m_env.api);
    if (!api || !api->account()->isAuthenticated())
        co_return;
    // Counted only after the early return, so each increment has its decrement below. With two
    // overlapping reloads the count goes 1, 2, 1, 0 and the page reads as reloading until the
    // later one ends.
    ++m_reloads;
    emit changed();
    // Both start before either is awaited.
    auto wallet = runGuarded<bool>([api] { return loadWallet(api); }, m_view, false);
    auto rules = runGuarded<bool>([api] { return loadRules(api); }, m_view, false);
    co_await std::move(wallet);
    co_await std::move(rules);
    // The page may have been destroyed during the waits, and its counter with it.
    if (!self)
        co_return;
    --self->m_reloads;
    self->rebuild();
}

void WalletScreen::pressWithdraw()
{
    Haptics::instance()->tap();
    // The returned task is dropped; the coroutine carries on by itself.
    openWithdrawal();
}

QCoro::Task<> WalletScreen::openWithdrawal()
{
    QPointer<WalletScreen> self(this);
    QPointer<ApiProvider> api(m_env.api);
    if (m_form)
        co_return; // one sheet at a time
    // Taken before any wait, so the minimum check and the form both use the balance from the
    // moment of the press.
    const qint64 shown = available();
    if (!api || !api->account()->isAuthenticated()) {
        showError(text("loginToContinue"));
        co_return;
    }
    // Rules already loaded are used as they are; only an empty set costs a request.
    if (api->referral()->payoutConfig().empty()) {
        auto load = runGuarded<bool>([api] { return loadRules(api); }, m_view, false);
        co_await std::move(load);
        if (!self || !api)
            co_return;
    }
    const Json rules = api->referral()->payoutConfig();
    if (rules.empty()) {
        showError(text("withdrawalFeeUnavailable"));
        co_return;
    }
    const Json *minimumValue = JsonRead::member(rules, "min_withdraw_config");
    // A fraction is cut towards zero, so 2000.9 counts as 2000; a missing or non-numeric value
    // gives the default.
    const qint64 minimum = minimumValue && minimumValue->is_number()
                               ? (minimumValue->is_number_integer() ? minimumValue->get<qint64>()
                                                                    : static_cast<qint64>(minimumValue->get<double>()))
                               : ReferralState::kDefaultMinWithdraw;
    // The minimum itself is enough: with 2000, a balance of 1999 is refused and 2000 opens the
    // form.
    if (shown < minimum) {
        showError(text("minimumWithdrawalBalance") + QStringLiteral(": ") + MoneyText::aud(minimum));
        co_return;
    }
    // Asked again, since another press may have opened a form while this one waited for the rules.
    if (m_form)
        co_return;
    // The callback reaches the form through the holder: the sheet is the
    // form, and it may close while its request is on its way.
    auto holder = std::make_shared<QPointer<WithdrawalForm>>();
    // A plain lambda on purpose: the captures of a coroutine lambda live in the lambda object,
    // which the form holds and which may go before the request ends. submitWithdrawal() takes its
    // arguments by value into its own frame instead.
    WithdrawalForm::Submit submit = [self, holder](WithdrawalAccount account) -> QCoro::Task<> {
        if (!self)
            return nothing();
        return self->submitWithdrawal(*holder, std::move(account));
    };
    // The form needs its callback at construction, before its address is known, so the holder is
    // filled just after. It holds a weak pointer, so form and callback do not keep each other
    // alive.
    auto *form = new WithdrawalForm(shown, rules, std::move(submit), this);
    *holder = form;
    m_form = form;
    emit withdrawalFormChanged();
}

void WalletScreen::closeWithdrawal()
{
    if (!m_form)
        return;
    WithdrawalForm *form = m_form;
    // Cleared and announced first, so that bindings let go of the form before it is deleted. The
    // deletion is deferred because the call may come from code of the form that is still running.
    m_form = nullptr;
    emit withdrawalFormChanged();
    form->deleteLater();
}

QCoro::Task<> WalletScreen::submitWithdrawal(QPointer<WithdrawalForm> form, WithdrawalAccount account)
{
    QPointer<WalletScreen> self(this);
    QPointer<ApiProvider> api(m_env.api);
    if (!api) {
        showError(text("serviceUnavailable"));
        co_return;
    }
    const std::optional<QString> token = api->account()->token();
    if (!token || token->isEmpty()) {
        showError(text("loginToContinue"));
        co_return;
    }
    // Kept as a plain pointer through the request, so the client must outlive it.
    ApiClient *client = m_env.client ? m_env.client : &ApiClient::instance();
    // Errors show on the sheet's page; the account goes only into the body.
    QPointer<QObject> page = m_view;
    // Token and account are copied into the task, which therefore needs neither the page nor the
    // form while it runs.
    auto request = runGuarded<WithdrawalReply>(
        [client, token = *token, account = std::move(account)] { return sendWithdrawal(client, token, account); }, page,
        true);
    const ServiceResult<WithdrawalReply> result = co_await std::move(request);
    // Success here means only that an answer came; its code tells whether the withdrawal was
    // accepted.
    if (!result.isSuccess())
        co_return; // runGuarded showed why
    const WithdrawalReply &reply = *result.data();
    if (reply.code == 0) {
        // Accepted: said and reloaded also when the sheet was closed meanwhile.
        if (self && form && self->m_form == form)
            self->closeWithdrawal();
        KorrinMessenger::instance()->showSuccess(text("withdrawalRequestSubmitted"), self ? self->m_view.data() : nullptr);
        if (self)
            self->reload();
        co_return;
    }
    // A refusal is not shown once the page or the form is gone.
    if (!self || !form)
        co_return;
    // The client's own limit ends like the guard's.
    QString message = reply.code == 408 ? QString::fromLatin1(Guarded::kTimedOut) : reply.message;
    if (message.isEmpty())
        message = text("somethingWentWrong");
    self->showError(message);
}

void WalletScreen::selectFilter(const QString &filter)
{
    Haptics::instance()->tap();
    // Any other text, including "Credit" with a capital, selects "all".
    const QString f = filter == u"credit" || filter == u"debit" ? filter : QStringLiteral("all");
    if (f == m_model->filter())
        return;
    m_model->setFilter(f);
    emit changed();
}

void WalletScreen::showDetails(int row)
{
    const WalletTransactionModel::Row *r = m_model->rowAt(row);
    if (!r)
        return;
    // A copy, because the row pointer does not survive the model's next refill while the open
    // sheet must keep its values. The amount has no sign; "positive" carries it.
    m_details = QVariantMap{{QStringLiteral("transactionId"), r->id},   {QStringLiteral("type"), r->typeLabel},
                            {QStringLiteral("status"), r->status},       {QStringLiteral("created"), r->created},
                            {QStringLiteral("amount"), r->plainAmount},  {QStringLiteral("reason"), r->title},
                            {QStringLiteral("positive"), r->positive}};
    emit detailsChanged();
}

void WalletScreen::closeDetails()
{
    if (m_details.isEmpty())
        return;
    m_details.clear();
    emit detailsChanged();
}

void WalletScreen::goBack()
{
    Haptics::instance()->tap();
    m_env.popWith(QVariant());
}

#include "moc_walletscreen.cpp"
