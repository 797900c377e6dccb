#pragma once

#include "json.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class AccountState;
#include "jsonlistmodel.h"
struct StateContext;

// The account's devices and orders as the screens read them: the device list
// with the device limit (10 until the server names one), the order list and
// the order-history filter. The lists follow every list ApiService announces;
// the loads also take the lists from their answers. Loads run under the
// account's loading flag, and a failure lands in the account's last error.
class DevicesOrdersState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The devices and orders state belongs to ApiProvider")
    /// The account's devices, one row per device (is_current marks this one).
    Q_PROPERTY(JsonListModel *devices READ deviceModel CONSTANT)
    /// How many devices the account may use.
    Q_PROPERTY(int deviceLimit READ deviceLimit NOTIFY changed)
    /// The account's orders, in the server's order.
    Q_PROPERTY(JsonListModel *orders READ orderModel CONSTANT)
    /// The orders whose status is the filter (all of them for "all").
    Q_PROPERTY(JsonListModel *filteredOrders READ filteredOrderModel CONSTANT)
    /// The order status the history shows: "all" or one status.
    Q_PROPERTY(QString orderFilter READ orderFilter WRITE setOrderFilter NOTIFY changed)
public:
    static constexpr int kDefaultDeviceLimit = 10;

    DevicesOrdersState(StateContext &context, AccountState &account, QObject *parent = nullptr);
    ~DevicesOrdersState() override;

    // ---- operations ----------------------------------------------------------
    // The paging arguments are taken and not sent: the backend answers whole
    // lists.
    QCoro::Task<> loadDevices(int offset = 0, int limit = 50);
    // Signs the device with this serial out, then reloads the list; false
    // with the reason as the last error (this device is never removed).
    QCoro::Task<bool> removeDevice(QString serial);
    QCoro::Task<> loadOrders(int offset = 0, int limit = 50);
    // Cancels the order, then reloads the list; false with the reason as the
    // last error.
    QCoro::Task<bool> cancelOrder(QString orderId);
    void setOrderFilter(const QString &status);

    // The lists ApiService announces.
    void setDevices(Json devices);
    void setOrders(Json orders);
    // Back to the signed-out values (without telling the listeners).
    void reset();

    // ---- getters -------------------------------------------------------------
    const Json &devices() const { return m_devices; }
    int deviceLimit() const { return m_deviceLimit ? *m_deviceLimit : kDefaultDeviceLimit; }
    const Json &orders() const { return m_orders; }
    const QString &orderFilter() const { return m_orderFilter; }
    Json filteredOrders() const;
    JsonListModel *deviceModel() const { return m_deviceModel; }
    JsonListModel *orderModel() const { return m_orderModel; }
    JsonListModel *filteredOrderModel() const { return m_filteredOrderModel; }

    void notify() { emit changed(); }

signals:
    // Any of the above changed.
    void changed();

private:
    QCoro::Task<bool> loadDevicesRun();
    QCoro::Task<bool> loadOrdersRun();
    QCoro::Task<> loadCurrentDevice();
    QCoro::Task<bool> removeDeviceRun(QString serial);
    QCoro::Task<bool> cancelOrderRun(QString orderId);
    // A guarded run under the account's loading flag; a failure becomes the
    // last error and the listeners hear of it.
    QCoro::Task<> guardedLoad(std::function<QCoro::Task<bool>()> run);
    // A guarded change (removal, cancellation): false with the last error set
    // when it failed.
    QCoro::Task<bool> guardedChange(std::function<QCoro::Task<bool>()> run);

    StateContext &m_context;
    AccountState &m_account;
    Json m_devices = Json::array();
    std::optional<qint64> m_deviceLimit;
    Json m_orders = Json::array();
    QString m_orderFilter = QStringLiteral("all");
    JsonListModel *m_deviceModel = nullptr;
    JsonListModel *m_orderModel = nullptr;
    JsonListModel *m_filteredOrderModel = nullptr;
};
