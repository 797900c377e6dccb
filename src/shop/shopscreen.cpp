/*
 * Drives the shop page: when its data is reloaded, what the product cards hold, and how a purchase
 * runs from the tap to the payment result. The first frame, an app resume and a route change lead
 * to reloadIfStale(), which weighs empty lists, the signed-in identity and the last reload time. A
 * purchase passes the checks in purchaseMembership(), then runPurchase(), which awaits
 * openPayment() and refreshes the account data. The coroutines hold QPointers to the screen and
 * the provider, because either can be destroyed while they are suspended. Resumes and route
 * changes have no effect until onFirstFrame() has run.
 */
#include "shopscreen.h"

#include "applifecyclesource.h"
#include "applocalizations.h"
#include "clock.h"
#include "haptics.h"
#include "korrinmessenger.h"
#include "logcategories.h"
#include "paymentopener.h"
#include "producthelper.h"
#include "producttexts.h"
#include "qmlpaymentopener.h"
#include "settingsprovider.h"
#include "tapguard.h"

#include <QFile>

#include <cmath>
#include <exception>

using namespace std::chrono_literals;

namespace ShopScreenParts {

// One flag for the whole process: the share sheet sets it, the first
// resume of any shop clears it.
bool &shareRefreshFlag()
{
    static bool pending = false;
    return pending;
}

double numberOr(const Json &object, const char *key, double fallback)
{
    const Json *value = JsonRead::member(object, key);
    return value && value->is_number() ? value->get<double>() : fallback;
}

// Converts the values QML hands back into the JSON the purchase code reads, recursing through maps
// and lists. A type with no case of its own becomes null if it is invalid or null, is unwrapped if
// it holds a QJSValue, and is otherwise written as text.
Json toJson(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        Json out = Json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            out[it.key().toStdString()] = toJson(it.value());
        return out;
    }
    case QMetaType::QVariantList: {
        Json out = Json::array();
        for (const QVariant &item : value.toList())
            out.push_back(toJson(item));
        return out;
    }
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // JavaScript numbers may arrive as doubles: 4500.0 becomes the integer 4500, while 0.5
        // stays a double. The bound lies just under 2^53, up to which a double holds whole numbers
        // exactly, and the isfinite test keeps NaN and infinity away from the cast.
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 9.0e15)
            return static_cast<qint64>(number);
        return number;
    }
    case QMetaType::QString:
        return value.toString().toStdString();
    default:
        if (!value.isValid() || value.isNull())
            return nullptr;
        if (value.canConvert<QJSValue>())
            return toJson(value.value<QJSValue>().toVariant());
        return value.toString().toStdString();
    }
}

void logWarning(const QString &text)
{
    qCWarning(lcShop).noquote() << text;
}

// The non-forced product refresh the reload rule asks for.
std::function<QCoro::Task<>()> productRefresh(QPointer<ApiProvider> api)
{
    // The captured pointer lives in the closure, not in the coroutine's frame, so the
    // std::function has to outlive the await. refreshProductsIfTwoYearMissing() takes it by value
    // and so keeps it alive in its own frame.
    return [api]() -> QCoro::Task<> {
        if (api)
            co_await api->shop()->refreshShop(false);
    };
}

// After a paid purchase: a further membership refresh, not awaited.
std::function<void()> membershipRefresh(QPointer<ApiProvider> api)
{
    return [api] {
        if (api)
            api->membership()->refreshMembership();
    };
}

// A QCoro task runs at once up to its first suspension, so the caller's test of api still holds at
// the first line. The screen may be gone when the rule has loaded, hence the second test.
QCoro::Task<> loadPublicRuleThenRebuild(QPointer<ApiProvider> api, QPointer<ShopScreen> screen)
{
    co_await api->referral()->loadPublicRule();
    if (screen)
        emit screen->changed();
}

} // namespace ShopScreenParts

using ShopScreenParts::logWarning;
using ShopScreenParts::numberOr;

ShopScreen::ShopScreen(QObject *parent) : QObject(parent)
{
    setEnvironment(ShopEnvironment::app());
    setLifecycleSource(AppLifecycleSource::instance());
    // productCards() is worked out anew on each call, so a new language or a ProductHelper change
    // only needs changed() to be emitted.
    connect(AppLocalizations::instance(), &AppLocalizations::languageChanged, this, &ShopScreen::changed);
    connect(&ProductHelper::instance(), &ProductHelper::changed, this, &ShopScreen::changed);
}

ShopScreen::~ShopScreen() = default;

void ShopScreen::setEnvironment(ShopEnvironment environment)
{
    // The new environment must be in place first: connectProviders() drops the old connections and
    // reads the provider and router from m_env.
    m_env = std::move(environment);
    connectProviders();
    emit changed();
}

void ShopScreen::setLifecycleSource(AppLifecycleSource *source)
{
    for (const QMetaObject::Connection &c : std::as_const(m_lifecycleConnections))
        disconnect(c);
    m_lifecycleConnections.clear();
    m_lifecycle = source;
    if (!source)
        return;
    // Both signals share one slot, which can therefore run twice for a single return to the app.
    // After a share, the first run clears the flag and the second takes the ordinary stale check.
    m_lifecycleConnections << connect(source, &AppLifecycleSource::resumed, this, &ShopScreen::onAppResumed)
                           << connect(source, &AppLifecycleSource::shown, this, &ShopScreen::onAppResumed);
}

void ShopScreen::connectProviders()
{
    // Without this, a second call with the same provider would leave doubled connections, and one
    // with another provider would keep reacting to the old one.
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    ApiProvider *api = m_env.api;
    if (!api)
        return;
    m_connections << connect(api->account(), &AccountState::changed, this, &ShopScreen::changed)
                  << connect(api->shop(), &ShopState::changed, this, &ShopScreen::changed);
    // The router is known only as a QObject, so its signal is looked up by name at run time. The
    // early return above means that without a provider the route is not followed either.
    if (m_env.router)
        m_connections << connect(m_env.router, SIGNAL(locationChanged()), this, SLOT(routerMoved()));
}

void ShopScreen::routerMoved()
{
    if (m_env.router)
        onRouteChanged(m_env.router->property("location").toString());
}

void ShopScreen::rebuild()
{
    emit changed();
}

bool ShopScreen::isSignedIn() const
{
    return m_env.api && m_env.api->account()->isAuthenticated();
}

bool ShopScreen::isLoading() const
{
    return m_env.api && m_env.api->account()->isLoading();
}

void ShopScreen::setBonusSectionExpanded(bool expanded)
{
    if (expanded == m_bonusSectionExpanded)
        return;
    m_bonusSectionExpanded = expanded;
    emit changed();
}

void ShopScreen::setProductSectionExpanded(bool expanded)
{
    if (expanded == m_productSectionExpanded)
        return;
    m_productSectionExpanded = expanded;
    emit changed();
}

bool ShopScreen::shareRefreshPending() const
{
    return ShopScreenParts::shareRefreshFlag();
}

bool ShopScreen::sharedToExternalApp()
{
    return ShopScreenParts::shareRefreshFlag();
}

void ShopScreen::markSharedToExternalApp()
{
    // No changed() goes out here; the flag takes effect when onAppResumed() next reads it.
    ShopScreenParts::shareRefreshFlag() = true;
}

void ShopScreen::setShareRefreshPending(bool pending)
{
    if (ShopScreenParts::shareRefreshFlag() == pending)
        return;
    // The flag is shared by the process, but only this screen emits changed(); another screen sees
    // the new value when it next reads it.
    ShopScreenParts::shareRefreshFlag() = pending;
    emit changed();
}

// ---- the reload rule ---------------------------------------------------------

bool ShopScreen::isTwoYearProduct(const Json &value)
{
    const Json *period = JsonRead::find(value, "period");
    return period && period->is_number() && period->get<double>() == kTwoYearPeriod;
}

bool ShopScreen::hasTwoYearProduct(const Json &products)
{
    if (!products.is_array())
        return false;
    return std::any_of(products.begin(), products.end(), [](const Json &p) { return isTwoYearProduct(p); });
}

bool ShopScreen::shouldReloadForIdentity(const QString &identity, bool force, bool signedIn,
                                         const std::optional<QString> &lastIdentity)
{
    if (!signedIn)
        return false;
    // An unset lastIdentity differs from any identity, so the first check after signing in counts
    // as a change. Signed out is tested before force, so a forced reload without an account skips
    // the membership refresh.
    return force || lastIdentity != identity;
}

// The first key found names the user: one with a uuid and an email but no id is known by the uuid.
// Without a user object the key is a constant, so the user's data arriving later changes the
// identity and brings on a reload.
QString ShopScreen::identityKey(const std::optional<Json> &user)
{
    if (user && user->is_object()) {
        for (const char *key : {"id", "uuid", "email"}) {
            if (const Json *value = JsonRead::member(*user, key))
                return JsonRead::textForm(*value);
        }
    }
    return QStringLiteral("authenticated");
}

QCoro::Task<> ShopScreen::reloadIfStale(bool force)
{
    QPointer<ApiProvider> api = m_env.api;
    if (!api)
        co_return;
    QPointer<ShopScreen> self(this);
    const bool signedIn = api->account()->isAuthenticated();
    // Forgetting the identity makes the same user count as changed after signing in again, which
    // refreshes the membership.
    if (!signedIn)
        m_lastIdentity.reset();
    const QString identity = identityKey(api->account()->user());
    const bool identityChanged = shouldReloadForIdentity(identity, force, signedIn, m_lastIdentity);
    // A copy, because it is used again after loadShop() has been awaited. The two-year check
    // therefore judges the list as it was before the load.
    const Json products = api->shop()->products();
    const bool productsEmpty = !products.is_array() || products.empty();
    const Json &bonuses = api->shop()->bonuses();
    const bool bonusesEmpty = !bonuses.is_array() || bonuses.empty();
    // An empty list does not count as lacking the two-year plan. That case belongs to
    // productsEmpty, which the throttle covers, while missingTwoYear bypasses the throttle.
    const bool missingTwoYear = !productsEmpty && !hasTwoYearProduct(products);
    if (!force && !productsEmpty && !bonusesEmpty && !identityChanged && !missingTwoYear)
        co_return;
    // Monotonic: a clock set back neither blocks nor frees a reload.
    const std::chrono::milliseconds now = Clock::instance().monotonicNow();
    // Only reloads asked for by an empty list can be held back here. If the bonuses are empty and
    // nothing else is amiss, a second call within kReloadThrottle returns, while a new identity
    // goes ahead at once.
    if (!force && !identityChanged && !missingTwoYear && m_lastReloadAt && now - *m_lastReloadAt < kReloadThrottle)
        co_return;
    // Stamped before the first await, so a call that arrives while this load is running meets the
    // throttle too.
    m_lastReloadAt = now;
    emit reloadStarted();

    co_await api->shop()->loadShop();
    if (!self || !api)
        co_return;
    if (missingTwoYear) {
        co_await refreshProductsIfTwoYearMissing(products, ShopScreenParts::productRefresh(api));
        if (!self || !api)
            co_return;
    }
    if (identityChanged) {
        co_await api->membership()->refreshMembership();
        if (!self)
            co_return;
        // Recorded only after the refresh has returned. If that throws, the identity still counts
        // as changed and the next call tries again.
        m_lastIdentity = identity;
    }
    rebuild();
}

// The result tells whether a refresh was run, not whether the two-year plan turned up.
QCoro::Task<bool> ShopScreen::refreshProductsIfTwoYearMissing(Json products, std::function<QCoro::Task<>()> refresh)
{
    if (!products.is_array() || products.empty() || hasTwoYearProduct(products))
        co_return false;
    co_await refresh();
    co_return true;
}

QCoro::Task<> ShopScreen::reloadBonuses()
{
    QPointer<ApiProvider> api = m_env.api;
    if (!api)
        co_return;
    QPointer<ShopScreen> self(this);
    co_await api->shop()->loadBonuses();
    if (self)
        self->rebuild();
}

QCoro::Task<> ShopScreen::onPullToRefresh()
{
    QPointer<ShopScreen> self(this);
    if (QPointer<ApiProvider> api = m_env.api) {
        co_await api->shop()->refreshShop(true);
        if (!self)
            co_return;
    }
    // force skips the stale and throttle checks and also counts as an identity change for a
    // signed-in user, so pulling down refreshes the membership as well.
    co_await reloadIfStale(true);
}

void ShopScreen::onFirstFrame()
{
    if (m_firstLoadDone)
        return;
    // Not awaited: a QCoro task starts at once and carries on after its handle is dropped, so the
    // frame isn't held up by the network.
    reloadIfStale(false);
    if (QPointer<ApiProvider> api = m_env.api) {
        ShopScreenParts::loadPublicRuleThenRebuild(api, QPointer<ShopScreen>(this));
    }
    m_firstLoadDone = true;
    emit changed();
}

void ShopScreen::onAppResumed()
{
    if (!m_firstLoadDone)
        return;
    if (shareRefreshPending()) {
        // Cleared before the reload starts, so another resume signal or a second shop screen does
        // not load the bonuses again for the same share.
        setShareRefreshPending(false);
        reloadBonuses();
        return;
    }
    reloadIfStale(false);
}

void ShopScreen::onRouteChanged(const QString &location)
{
    if (!m_firstLoadDone)
        return;
    const auto isShop = [](const QString &path) { return path.startsWith(QLatin1String("/shop")); };
    // Only entering the shop from outside reloads: "/home" to "/shop" does, "/shop/orders" to
    // "/shop" does not. The first location seen is just recorded, as there is none to compare it
    // with.
    if (isShop(location) && m_lastLocation && !isShop(*m_lastLocation))
        reloadIfStale(false);
    m_lastLocation = location;
}

// ---- product cards -------------------------------------------------------------

Json ShopScreen::pricedProducts() const
{
    // Without a provider the array stays empty, so productCards() makes no cards and
    // onProductTap() finds no match.
    Json priced = Json::array();
    if (!m_env.api)
        return priced;
    const ProductHelper &helper = ProductHelper::instance();
    for (const Json &display : ProductHelper::decorateProducts(m_env.api->shop()->products()))
        priced.push_back(helper.pricedProduct(display));
    return priced;
}

QVariantList ShopScreen::productCards() const
{
    QVariantList cards;
    for (const Json &product : pricedProducts()) {
        const QString name = JsonRead::stringIfString(product, "name").value_or(QString());
        const Json *badge = JsonRead::member(product, "badge");
        // at("id") throws on a missing key, so the decorated products must carry an id. The other
        // fields have defaults: no period reads as 30 days, no color as 0 and no badge as an empty
        // text.
        cards << QVariantMap{
            {QStringLiteral("id"), JsonRead::textForm(product.at("id"))},
            {QStringLiteral("title"), ProductTexts::getProductName(name)},
            {QStringLiteral("periodText"), ProductTexts::formatTimeLeft(numberOr(product, "period", 30))},
            {QStringLiteral("badgeText"),
             badge && badge->is_string() ? ProductTexts::localizedBadge(JsonRead::textForm(*badge)) : QString()},
            {QStringLiteral("priceLines"), ProductTexts::priceLines(product)},
            {QStringLiteral("color"), QVariant::fromValue(numberOr(product, "color", 0))},
            {QStringLiteral("product"), jsonToVariant(product)},
        };
    }
    return cards;
}

void ShopScreen::onProductTap(const QString &productId)
{
    // The key carries the product id, so a tap on one card does not use up the interval of
    // another.
    if (!TapGuard::instance()->allow(QStringLiteral("product_card_") + productId, TapGuard::kDefaultInterval))
        return;
    // The products are priced again at the tap, so the sheet gets the current prices and not those
    // the card was drawn with.
    for (const Json &product : pricedProducts()) {
        if (JsonRead::textForm(product.at("id")) == productId) {
            Haptics::instance()->tap();
            emit planSheetRequested(jsonToVariant(product).toMap());
            return;
        }
    }
}

void ShopScreen::renewMembership()
{
    if (!TapGuard::instance()->allow(QStringLiteral("renew_membership_button"), TapGuard::kDefaultInterval))
        return;
    Haptics::instance()->tap();
    if (!m_env.api)
        return;
    const Json decorated = ProductHelper::decorateProducts(m_env.api->shop()->products());
    if (decorated.empty())
        return;
    // The dearest; of equal prices the later one.
    const Json *dearest = nullptr;
    // The comparison uses the plain price field, before pricedProduct() is applied, and a missing
    // price counts as 0. The pointer leads into decorated, which has to live until the emit below.
    for (const Json &product : decorated) {
        if (!dearest || numberOr(product, "price", 0) >= numberOr(*dearest, "price", 0))
            dearest = &product;
    }
    emit planSheetRequested(jsonToVariant(ProductHelper::instance().pricedProduct(*dearest)).toMap());
}

// ---- purchase --------------------------------------------------------------------

void ShopScreen::purchase(const QVariantMap &product, int quantity)
{
    purchaseMembership(ShopScreenParts::toJson(product), quantity);
}

QCoro::Task<bool> ShopScreen::purchaseMembership(Json product, int quantity)
{
    // value() throws unless product is a JSON object; purchase() meets this because a QVariantMap
    // converts to one, even when empty.
    const QString id = JsonRead::textForm(product.value("id", Json("")));
    if (!TapGuard::instance()->allow(QStringLiteral("purchase_membership_") + id, kPurchaseTapInterval))
        co_return false;
    QPointer<ApiProvider> api = m_env.api;
    if (!api)
        co_return false;
    QPointer<ShopScreen> self(this);
    if (!api->account()->isAuthenticated()) {
        KorrinMessenger::instance()->showInfo(AppLocalizations::instance()->loginToPurchase(),
                                              KorrinMessenger::kInfoDuration, {}, m_view);
        co_return false;
    }
    if (api->account()->isGuest()) {
        emit registerPromptRequested();
        // The wait starts once the emit above has returned, so the view has to answer later; an
        // answer sent from inside the slot would pass before anyone listens.
        const bool createAccount = co_await qCoro(this, &ShopScreen::registerPromptAnswered);
        if (!self || !createAccount)
            co_return false;
        const QString registerPath = QStringLiteral("/register?from=purchase");
        if (m_env.pushAndWait) {
            auto pushed = m_env.pushAndWait(registerPath);
            co_await std::move(pushed);
        } else {
            // Nothing is awaited on this path, so the check below runs as soon as the push
            // returns, and a user who is still a guest then ends with false.
            m_env.pushPage(registerPath);
        }
        // The account is read afresh, since the user may have left the registration page without
        // finishing it.
        if (!self || !api || !api->account()->isAuthenticated() || api->account()->isGuest())
            co_return false;
    }
    // Clamped so that 0 becomes 1 and 20 becomes 12, and stored in the product, where
    // openPayment() picks it up.
    product["quantity"] = std::clamp(quantity, 1, 12);
    const bool bought = co_await runPurchase(product, ShopScreenParts::membershipRefresh(api));
    co_return bought;
}

// Returns whether the sheet reported a payment, not whether the refreshes after it worked.
QCoro::Task<bool> ShopScreen::runPurchase(Json product, std::function<void()> onSuccess)
{
    QPointer<ShopScreen> self(this);
    QPointer<ApiProvider> api = m_env.api;
    // Once the sheet reported a payment, later faults are only logged: the
    // user has paid, "Purchase failed" would be wrong.
    bool paid = false;
    try {
        const double unitPrice = numberOr(product, "displayPrice", numberOr(product, "price", 0));
        // The balance method is judged on the wallet: an account whose wallet
        // was never read (one registered on the way here) reads it first, or
        // its balance would show as insufficient.
        if (api && api->wallet()->walletId().isEmpty())
            co_await api->wallet()->loadWallet();
        if (!self)
            co_return false;
        const double walletBalance = api ? double(api->wallet()->availableBalance()) : 0.0;
        std::optional<QVariantMap> result = co_await openPayment(product, unitPrice, walletBalance);
        // A sheet closed without a result and a map lacking "success" both end here, with no error
        // message, because nothing was charged as far as the sheet reports.
        if (!self || !result || result->value(QStringLiteral("success")) != QVariant(true))
            co_return false;
        // Set ahead of the refreshes so the handlers can tell the two stages apart. If
        // loadOrders() throws, the wallet reload and the success message are skipped, the fault is
        // logged and the result is still true.
        paid = true;
        if (api) {
            co_await api->membership()->refreshMembership();
            if (api)
                co_await api->devicesOrders()->loadOrders();
            if (api)
                co_await api->wallet()->loadWallet();
        }
        // The payment stands even if the page has gone; only the callback, the message and the
        // wallet page are left out.
        if (!self)
            co_return true;
        if (onSuccess)
            onSuccess();
        KorrinMessenger::instance()->showSuccess(QStringLiteral("Purchase successful"), m_view);
        if (result->value(QStringLiteral("cashback_credited")) == QVariant(true))
            m_env.pushPage(QStringLiteral("/wallet"));
        co_return true;
    } catch (const std::exception &error) {
        logWarning(QStringLiteral("[Shop] purchase: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        logWarning(QStringLiteral("[Shop] purchase: unknown failure"));
    }
    if (self && !paid)
        KorrinMessenger::instance()->showError(QStringLiteral("Purchase failed"), m_view);
    co_return paid;
}

QCoro::Task<std::optional<QVariantMap>> ShopScreen::openPayment(Json product, double unitPrice, double walletBalance)
{
    PaymentRequest request;
    const QString name = JsonRead::stringIfString(product, "name").value_or(QString());
    // Both have to agree: the product's billing field and ProductHelper's view of the name.
    // Otherwise it is sold as a one-off purchase.
    const bool subscription = JsonRead::stringIfString(product, "billing") == QStringLiteral("subscription")
                              && ProductHelper::instance().isSubscription(name);
    request.product = jsonToVariant(product).toMap();
    if (subscription) {
        // A subscription is charged for one period whatever quantity was chosen, and the wallet
        // balance is not passed on.
        request.amount = unitPrice;
        request.quantity = 1;
        request.isSubscription = true;
        request.planName = name;
    } else {
        // With a unit price of 1500 and a quantity of 3 the amount is 4500 cents. The clamp is
        // repeated so that a product without a usable quantity is sold as 1, not 0.
        const int quantity = int(std::clamp<qint64>(JsonRead::wholeOrZero(product, "quantity"), 1, 12));
        request.amount = unitPrice * quantity;
        request.walletBalance = walletBalance;
        request.quantity = quantity;
    }
    std::shared_ptr<PaymentOpener> opener = m_env.payments;
    if (!opener) {
        if (!m_ownPayments)
            m_ownPayments = std::make_shared<QmlPaymentOpener>(m_view);
        // The opener is kept between purchases, so it is given the current view each time. The
        // cast holds because the line above fills m_ownPayments with this very type.
        static_cast<QmlPaymentOpener &>(*m_ownPayments).setContext(m_view);
        opener = m_ownPayments;
    }
    // The local opener pointer stays in the coroutine's frame, so the object survives the wait
    // even if the screen is destroyed meanwhile.
    co_return co_await opener->open(std::move(request));
}

QCoro::Task<bool> ShopScreen::claimBonusTask(QString name)
{
    QPointer<ApiProvider> api = m_env.api;
    if (!api)
        co_return false;
    QPointer<ShopScreen> self(this);
    bool claimed = false;
    try {
        claimed = co_await api->shop()->claimBonus(name);
    } catch (const std::exception &error) {
        logWarning(QStringLiteral("[Shop] bonus claim: ") + QString::fromUtf8(error.what()));
    }
    // With the page gone the caller still gets the outcome, but no message is shown. A claim that
    // threw an std::exception leaves claimed false and so reads like a refused one.
    if (!self)
        co_return claimed;
    if (claimed) {
        Haptics::instance()->tap();
        KorrinMessenger::instance()->showSuccess(AppLocalizations::instance()->bonusClaimed(), m_view);
    } else {
        KorrinMessenger::instance()->showError(AppLocalizations::instance()->claimBonusFailed(), m_view);
    }
    co_return claimed;
}

void ShopScreen::openReferralShare(const QVariantMap &bonus)
{
    if (m_env.openReferralShare)
        m_env.openReferralShare(bonus);
    else
        emit referralShareRequested(bonus);
}

QString ShopScreen::sectionSource(const QString &url) const
{
    if (!url.startsWith(QLatin1String("qrc:/")))
        return QString();
    // QFile knows resources by a ":/" path, so dropping the first three characters turns
    // "qrc:/a.qml" into ":/a.qml". The empty string stands for a section that isn't built in.
    return QFile::exists(url.mid(3)) ? url : QString();
}

#include "moc_shopscreen.cpp"
