/*
 * Fetches products and bonuses, mirrors them into list models and keeps copies in the settings
 * cache. loadShop is the entry for a screen: it fills each empty list from the cache or the
 * network, then hands over to refreshShop, which limits how often both lists are fetched.
 * loadBonuses and claimBonus serve the bonus list outside that limit. The loaders log exceptions
 * instead of passing them on, and each coroutine holds a QPointer to this object so that members
 * are left alone if it is destroyed during a wait.
 */
#include "shopstate.h"

#include "apiservice.h"
#include "clienterror.h"
#include "clock.h"
#include "jsonlistmodel.h"
#include "membershipstate.h"
#include "sessionlog.h"
#include "settingsprovider.h"
#include "statecontext.h"

#include <QPointer>

namespace {

// The period must be a JSON number: 730 and 730.0 match, the text "730" does not.
bool isTwoYearProduct(const Json &product)
{
    const Json *period = JsonRead::find(product, "period");
    return period && period->is_number() && period->get<double>() == 730.0;
}

} // namespace

ShopState::ShopState(StateContext &context, MembershipState &membership, QObject *parent)
    : QObject(parent), m_context(context), m_membership(membership), m_productModel(new JsonListModel(this)),
      m_bonusModel(new JsonListModel(this))
{
}

ShopState::~ShopState() = default;

void ShopState::setProducts(Json products)
{
    m_products = std::move(products);
    m_productModel->setList(m_products);
}

void ShopState::setBonuses(Json bonuses)
{
    m_bonuses = std::move(bonuses);
    m_bonusModel->setList(m_bonuses);
}

void ShopState::reset()
{
    setProducts(Json::array());
    setBonuses(Json::array());
}

Json ShopState::bonusListFrom(const Json &data)
{
    // The list may be the data itself or its "bonuses" member; anything else gives an empty array.
    // An entry that is not an object becomes an empty one, so [{"name":"a"}, 5] still gives two
    // rows.
    const Json *list = nullptr;
    if (data.is_array())
        list = &data;
    else if (const Json *inner = JsonRead::find(data, "bonuses"); inner && inner->is_array())
        list = inner;
    Json out = Json::array();
    if (list) {
        for (const Json &b : *list)
            out.push_back(b.is_object() ? b : Json::object());
    }
    return out;
}

// ---- bonuses ---------------------------------------------------------------

QCoro::Task<> ShopState::loadBonuses()
{
    QPointer<ShopState> self(this);
    ApiService &service = m_context.service;
    // Announced before the request so listeners see the loading state; the block at the end clears
    // it after success and failure alike.
    m_isLoadingBonuses = true;
    notify();
    try {
        const ResultMap r = co_await service.getBonuses();
        if (!self)
            co_return;
        if (r.code != 0 || !r.data) {
            setBonuses(Json::array());
        } else {
            setBonuses(bonusListFrom(*r.data));
            // Here only a non-empty list is cached, and only while nobody is signed in.
            if (m_context.settings && !m_bonuses.empty() && !service.isAuthenticated())
                m_context.settings->saveBonusesCache(m_bonuses);
        }
    } catch (const std::exception &e) {
        logSessionWarning("Error loading bonuses: " + ClientError::describe(e));
        if (self)
            setBonuses(Json::array());
    }
    if (self) {
        m_isLoadingBonuses = false;
        notify();
    }
}

QCoro::Task<> ShopState::primeBonuses()
{
    if (m_bonusesPrimed)
        co_return;
    QPointer<ShopState> self(this);
    if (const auto recent = m_context.service.recentBonusList()) {
        setBonuses(*recent);
        m_isLoadingBonuses = false;
    } else {
        co_await loadBonuses();
        if (!self)
            co_return;
    }
    // Set only after the list was taken or the load ended. loadBonuses swallows its exceptions, so
    // a load that failed counts as primed too.
    m_bonusesPrimed = true;
}

QCoro::Task<bool> ShopState::claimBonus(QString name)
{
    ApiService &service = m_context.service;
    if (!service.isAuthenticated())
        co_return false;
    QPointer<ShopState> self(this);
    bool claimed = false;
    try {
        const ResultMap r = co_await service.claimBonus(name);
        claimed = r.code == 0;
    } catch (const std::exception &e) {
        logSessionWarning("Error claiming bonus: " + ClientError::describe(e));
    }
    // The claim has already been answered, so its result is returned even when this object is
    // gone.
    if (!self)
        co_return claimed;
    // The reload runs after a refused or failed claim as well, and the membership is asked only
    // once it has finished.
    co_await loadBonuses();
    if (self)
        co_await m_membership.refreshMembership();
    co_return claimed;
}

// ---- shop ------------------------------------------------------------------

QCoro::Task<> ShopState::loadProducts()
{
    QPointer<ShopState> self(this);
    try {
        const ResultMap r = co_await m_context.service.getProducts();
        if (!self || r.code != 0)
            co_return;
        // A successful reply without an array counts as an empty list: it replaces the products on
        // show but is not written to the cache.
        Json list = r.data && r.data->is_array() ? *r.data : Json::array();
        // All entries are checked before any is stored, so one bad entry throws and leaves the
        // current products whole.
        for (const Json &p : list) {
            if (!p.is_object())
                throw ClientError(ClientError::Kind::Format, QStringLiteral("a product is not an object"));
        }
        setProducts(std::move(list));
        if (m_context.settings && !m_products.empty())
            m_context.settings->saveProductsCache(m_products);
        notify();
    } catch (const std::exception &e) {
        logSessionWarning("Error loading products: " + ClientError::describe(e));
    }
}

// Unlike loadBonuses, this leaves the loading flag alone and keeps the bonuses on show when the
// request fails.
QCoro::Task<> ShopState::loadShopBonuses()
{
    QPointer<ShopState> self(this);
    try {
        const ResultMap r = co_await m_context.service.getBonuses();
        if (!self || r.code != 0 || !r.data)
            co_return;
        setBonuses(bonusListFrom(*r.data));
        if (m_context.settings && !m_bonuses.empty())
            m_context.settings->saveBonusesCache(m_bonuses);
        notify();
    } catch (const std::exception &e) {
        logSessionWarning("Error loading bonuses: " + ClientError::describe(e));
    }
}

QCoro::Task<> ShopState::runShopRefresh()
{
    // Both requests go out together.
    QCoro::Task<> products = loadProducts();
    // A QCoro task starts running when it is called, so this request is under way before the first
    // one is awaited. Awaiting them in turn only collects the results.
    QCoro::Task<> bonuses = loadShopBonuses();
    co_await std::move(products);
    co_await std::move(bonuses);
}

QCoro::Task<> ShopState::refreshShop(bool force)
{
    QPointer<ShopState> self(this);
    // The local copy keeps the latch alive during the wait. An unforced caller is content with the
    // refresh that just ended; a forced one goes on to run its own.
    if (auto running = m_runningShopRefresh) {
        co_await running->wait();
        if (!self || !force)
            co_return;
    }
    // Before the first refresh there is no time to compare, so the call goes through. With the
    // last one at minute 10, an unforced call at minute 14 returns and one at minute 15 runs.
    if (!force && m_lastShopRefreshMonotonic
        && Clock::instance().monotonicNow() - *m_lastShopRefreshMonotonic < kShopRefreshEvery)
        co_return;
    auto latch = std::make_shared<Latch>();
    m_runningShopRefresh = latch;
    co_await runShopRefresh();
    // Opened before the check on this object, so that waiting callers are released even if it is
    // gone.
    latch->open();
    if (!self)
        co_return;
    // Stamped at the end of the refresh, so the five minutes count from its finish, not its start.
    m_lastShopRefreshAt = Clock::instance().wallNow();
    m_lastShopRefreshMonotonic = Clock::instance().monotonicNow();
    // A forced caller may have stored its own latch by now; only the latch of this run is cleared.
    if (m_runningShopRefresh == latch)
        m_runningShopRefresh.reset();
}

QCoro::Task<> ShopState::loadShop()
{
    QPointer<ShopState> self(this);
    SettingsProvider *settings = m_context.settings;
    bool shown = false;
    std::optional<QCoro::Task<>> productLoad;
    std::optional<QCoro::Task<>> bonusLoad;
    // Each list is settled separately: kept if present, else taken from the cache, else fetched.
    // Both fetches start before either is awaited.
    if (!m_products.empty()) {
        shown = true;
    } else if (settings && settings->cachedProducts() && !settings->cachedProducts()->empty()) {
        setProducts(*settings->cachedProducts());
        notify();
        shown = true;
    } else {
        productLoad.emplace(loadProducts());
    }
    if (!m_bonuses.empty()) {
        shown = true;
    } else if (settings && settings->cachedBonuses() && !settings->cachedBonuses()->empty()) {
        setBonuses(*settings->cachedBonuses());
        notify();
        shown = true;
    } else {
        bonusLoad.emplace(loadShopBonuses());
    }
    if (productLoad)
        co_await std::move(*productLoad);
    if (bonusLoad)
        co_await std::move(*bonusLoad);
    // When both lists had to be fetched they are fresh, so no refresh follows. If just one was on
    // show, the refresh asks for both again.
    if (!self || !shown)
        co_return;
    bool twoYear = false;
    for (const Json &p : m_products)
        twoYear = twoYear || isTwoYearProduct(p);
    // The refresh starts here in every case, and dropping the task does not stop a QCoro
    // coroutine. With periods 30 and 730 on show, or with no products, it carries on in the
    // background; with only 30 the caller waits for it.
    QCoro::Task<> refresh = refreshShop(false);
    if (!m_products.empty() && !twoYear)
        co_await std::move(refresh);
}

#include "moc_shopstate.cpp"
