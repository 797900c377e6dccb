#pragma once

#include "async.h"
#include "json.h"
#include "utctime.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class JsonListModel;
class MembershipState;
struct StateContext;

// The shop and the bonuses: the products and the bonus list (shown from the
// cache at once, refreshed from the backend at most every five minutes) and
// the bonus claims, after which the membership is asked again.
class ShopState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The shop state belongs to ApiProvider")
    /// The products on sale, one row per product.
    Q_PROPERTY(JsonListModel *products READ productModel CONSTANT)
    /// The bonuses (the user's when signed in, the public ones otherwise).
    Q_PROPERTY(JsonListModel *bonuses READ bonusModel CONSTANT)
    /// The bonus list is being loaded.
    Q_PROPERTY(bool isLoadingBonuses READ isLoadingBonuses NOTIFY changed)
public:
    static constexpr std::chrono::minutes kShopRefreshEvery{5};

    ShopState(StateContext &context, MembershipState &membership, QObject *parent = nullptr);
    ~ShopState() override;

    // ---- operations ----------------------------------------------------------
    QCoro::Task<> loadBonuses();
    // Claims a bonus of the signed-in user, then reloads the bonuses and the
    // membership; answers whether the claim went through.
    QCoro::Task<bool> claimBonus(QString name);
    // The cached lists at once when there are some, otherwise a load; then a
    // refresh (awaited unless a two-year product is on show).
    QCoro::Task<> loadShop();
    // Products and bonuses together, unless the last refresh is less than
    // five minutes old (`force` refreshes anyway, after a running one).
    QCoro::Task<> refreshShop(bool force = false);
    // The first authenticated load takes the service's recent bonus list, or
    // loads one; later loads leave the bonuses alone.
    QCoro::Task<> primeBonuses();
    // Back to empty lists (without telling the listeners).
    void reset();

    // ---- getters -------------------------------------------------------------
    const Json &products() const { return m_products; }
    const Json &bonuses() const { return m_bonuses; }
    bool isLoadingBonuses() const { return m_isLoadingBonuses; }
    const std::optional<UtcTime> &lastShopRefreshAt() const { return m_lastShopRefreshAt; }
    JsonListModel *productModel() const { return m_productModel; }
    JsonListModel *bonusModel() const { return m_bonusModel; }

    void notify() { emit changed(); }

signals:
    // Any of the above changed.
    void changed();

private:
    void setProducts(Json products);
    void setBonuses(Json bonuses);
    QCoro::Task<> loadProducts();
    QCoro::Task<> loadShopBonuses();
    QCoro::Task<> runShopRefresh();
    static Json bonusListFrom(const Json &data);

    StateContext &m_context;
    MembershipState &m_membership;
    Json m_products = Json::array();
    Json m_bonuses = Json::array();
    bool m_isLoadingBonuses = false;
    bool m_bonusesPrimed = false;
    std::optional<UtcTime> m_lastShopRefreshAt;
    // The throttle runs on the monotonic clock: a system clock set back
    // would otherwise hold the refresh off for as long as it was moved.
    std::optional<std::chrono::milliseconds> m_lastShopRefreshMonotonic;
    std::shared_ptr<Latch> m_runningShopRefresh;
    JsonListModel *m_productModel = nullptr;
    JsonListModel *m_bonusModel = nullptr;
};
