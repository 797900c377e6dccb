/*
 * Keeps the account's devices and orders as JSON arrays and mirrors them into list models, with a
 * second order model narrowed by status. The public loads and changes wrap a private run in a
 * guard: the run calls the service, throws on a non-zero code and stores the answer, while the
 * guard turns the failure into the account's last error. A successful removal or cancellation
 * fetches its list again instead of editing the stored one. The object may be destroyed while a
 * call is pending, so members are touched after a wait only once a QPointer confirms it still
 * exists.
 */
#include "devicesordersstate.h"

#include "accountstate.h"
#include "apiservice.h"
#include "clienterror.h"
#include "guardedcall.h"
#include "jsonlistmodel.h"
#include "sessionlog.h"
#include "statecontext.h"

#include <QPointer>

namespace DevicesOrdersDetail {

// A failed answer as the error a guarded run ends with: its message, or
// `fallback` when it has none.
[[noreturn]] void failWith(const ResultMap &r, const char *fallback)
{
    throw ClientError(ClientError::Kind::Other, r.message.isEmpty() ? QString::fromLatin1(fallback) : r.message);
}

// Every element as an object; anything else becomes an empty one.
Json asObjects(const Json *list)
{
    // Bad elements are replaced, not dropped, so count and positions hold: [{"a":1}, 7] becomes
    // [{"a":1}, {}]. A null pointer or a non-array gives an empty array.
    Json out = Json::array();
    if (list && list->is_array()) {
        for (const Json &e : *list)
            out.push_back(e.is_object() ? e : Json::object());
    }
    return out;
}

// A number, its fraction dropped, or a text that is a whole number.
std::optional<qint64> wholeValue(const Json *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number_integer())
        return value->get<qint64>();
    if (value->is_number_float()) {
        const double d = value->get<double>();
        // Casting a double outside the qint64 range is undefined, so the bounds sit just inside
        // it, and NaN fails both comparisons. Truncation goes toward zero: 7.9 gives 7 and -7.9
        // gives -7.
        if (d > -9.0e18 && d < 9.0e18)
            return static_cast<qint64>(d);
        return std::nullopt;
    }
    if (value->is_string()) {
        bool ok = false;
        // Surrounding spaces are accepted, so " 12 " gives 12, but "7.5" and an empty text give no
        // value.
        const qint64 n = QString::fromStdString(value->get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

} // namespace DevicesOrdersDetail

DevicesOrdersState::DevicesOrdersState(StateContext &context, AccountState &account, QObject *parent)
    : QObject(parent), m_context(context), m_account(account), m_deviceModel(new JsonListModel(this)),
      m_orderModel(new JsonListModel(this)), m_filteredOrderModel(new JsonListModel(this))
{
}

DevicesOrdersState::~DevicesOrdersState() = default;

void DevicesOrdersState::setDevices(Json devices)
{
    // Store and model are replaced together here without a signal; the caller decides when to
    // notify.
    m_devices = std::move(devices);
    m_deviceModel->setList(m_devices);
}

void DevicesOrdersState::setOrders(Json orders)
{
    m_orders = std::move(orders);
    m_orderModel->setList(m_orders);
    // Must follow the assignment to m_orders, because filteredOrders() reads that member.
    m_filteredOrderModel->setList(filteredOrders());
}

void DevicesOrdersState::setOrderFilter(const QString &status)
{
    m_orderFilter = status;
    m_filteredOrderModel->setList(filteredOrders());
    notify();
}

Json DevicesOrdersState::filteredOrders() const
{
    // "all" is the one value that switches filtering off; any other must equal the order's status
    // exactly, so an unknown status gives an empty list.
    if (m_orderFilter == QLatin1String("all"))
        return m_orders;
    Json out = Json::array();
    for (const Json &o : m_orders) {
        if (JsonRead::text(o, "status") == m_orderFilter)
            out.push_back(o);
    }
    return out;
}

void DevicesOrdersState::reset()
{
    m_deviceLimit.reset();
    // Set before setOrders(), which rebuilds the filtered model using the current filter.
    m_orderFilter = QStringLiteral("all");
    setDevices(Json::array());
    setOrders(Json::array());
}

// ---- guarded runs ------------------------------------------------------------

QCoro::Task<> DevicesOrdersState::guardedLoad(std::function<QCoro::Task<bool>()> run)
{
    QPointer<DevicesOrdersState> self(this);
    QPointer<AccountState> account(&m_account);
    // Captures the guarded account pointer rather than this, so the flag can still be switched
    // after this object is gone.
    std::function<void(bool)> loading = [account](bool on) {
        if (account)
            account->setLoading(on);
    };
    auto guarded = runGuardedWithLoading<bool>(std::move(run), nullptr, loading, false);
    const ServiceResult<bool> outcome = co_await std::move(guarded);
    if (!self)
        co_return;
    if (!outcome.isSuccess() && account) {
        account->setLastError(outcome.error());
        account->notify();
    }
    // Listeners are told after success and failure alike, since the runs store their data
    // silently.
    notify();
}

QCoro::Task<bool> DevicesOrdersState::guardedChange(std::function<QCoro::Task<bool>()> run)
{
    QPointer<DevicesOrdersState> self(this);
    QPointer<AccountState> account(&m_account);
    auto guarded = runGuarded<bool>(std::move(run), nullptr, false);
    const ServiceResult<bool> outcome = co_await std::move(guarded);
    // Once the object is gone the answer is false, even if the service carried out the change.
    if (!self)
        co_return false;
    if (!outcome.isSuccess()) {
        if (account) {
            account->setLastError(outcome.error());
            account->notify();
        }
        notify();
        co_return false;
    }
    // Success is not announced here; the reload inside the run has already notified.
    co_return true;
}

// ---- devices -----------------------------------------------------------------

QCoro::Task<> DevicesOrdersState::loadDevices(int offset, int limit)
{
    Q_UNUSED(offset)
    Q_UNUSED(limit)
    auto load = guardedLoad([this] { return loadDevicesRun(); });
    co_await std::move(load);
}

QCoro::Task<bool> DevicesOrdersState::loadDevicesRun()
{
    QPointer<DevicesOrdersState> self(this);
    const ResultMap r = co_await m_context.service.getDevices();
    if (!self)
        co_return true;
    // A throw here leaves the previous devices and limit in place, as nothing has been stored yet.
    if (r.code != 0)
        DevicesOrdersDetail::failWith(r, "Failed to load devices");
    const Json data = r.data.value_or(Json());
    // The answer may be a bare array or an object with a "devices" entry. The pointer can refer
    // into data, which therefore has to stay alive until asObjects() has copied the elements.
    const Json *list = data.is_array() ? &data : JsonRead::find(data, "devices");
    setDevices(DevicesOrdersDetail::asObjects(list));
    if (data.is_object()) {
        const std::optional<qint64> limit = DevicesOrdersDetail::wholeValue(JsonRead::member(data, "device_limit"));
        // A missing, unreadable or non-positive limit keeps the earlier one: after 5, an answer of
        // 0 leaves 5. Only reset() clears it.
        if (limit && *limit > 0)
            m_deviceLimit = limit;
    }
    co_await loadCurrentDevice();
    co_return true;
}

QCoro::Task<> DevicesOrdersState::loadCurrentDevice()
{
    QPointer<DevicesOrdersState> self(this);
    ApiService &service = m_context.service;
    // Has its own guard, so a failure here is logged and does not turn the finished device list
    // load into an error.
    auto guarded = runGuarded<ResultMap>([&service] { return service.getCurrentDevice(); }, nullptr, false);
    const ServiceResult<ResultMap> outcome = co_await std::move(guarded);
    if (!self)
        co_return;
    if (!outcome.isSuccess()) {
        logSessionWarning(QStringLiteral("Error loading current device: ") + outcome.error().value_or(QString()));
        co_return;
    }
    if (outcome.data()->code == 0)
        notify();
}

QCoro::Task<bool> DevicesOrdersState::removeDevice(QString serial)
{
    auto change = guardedChange([this, serial] { return removeDeviceRun(serial); });
    const bool removed = co_await std::move(change);
    co_return removed;
}

QCoro::Task<bool> DevicesOrdersState::removeDeviceRun(QString serial)
{
    QPointer<DevicesOrdersState> self(this);
    const ResultMap r = co_await m_context.service.removeDevice(serial);
    // Checked before the pointer because it uses no member; the throw carries the failure to
    // guardedChange().
    if (r.code != 0)
        DevicesOrdersDetail::failWith(r, "Failed to remove device");
    // loadDevices() handles its own failures, so a removal that succeeded still returns true when
    // the reload fails, with the reload's error left on the account.
    if (self)
        co_await loadDevices();
    co_return true;
}

// ---- orders ------------------------------------------------------------------

QCoro::Task<> DevicesOrdersState::loadOrders(int offset, int limit)
{
    Q_UNUSED(offset)
    Q_UNUSED(limit)
    auto load = guardedLoad([this] { return loadOrdersRun(); });
    co_await std::move(load);
}

QCoro::Task<bool> DevicesOrdersState::loadOrdersRun()
{
    QPointer<DevicesOrdersState> self(this);
    const ResultMap r = co_await m_context.service.getOrders();
    if (!self)
        co_return true;
    if (r.code != 0)
        DevicesOrdersDetail::failWith(r, "Failed to load orders");
    const Json data = r.data.value_or(Json());
    const Json *inner = JsonRead::find(data, "orders");
    // An "orders" array comes first, then a bare array; any other shape gives null, which empties
    // the stored orders.
    const Json *list = inner && inner->is_array() ? inner : (data.is_array() ? &data : nullptr);
    setOrders(DevicesOrdersDetail::asObjects(list));
    co_return true;
}

QCoro::Task<bool> DevicesOrdersState::cancelOrder(QString orderId)
{
    auto change = guardedChange([this, orderId] { return cancelOrderRun(orderId); });
    const bool cancelled = co_await std::move(change);
    co_return cancelled;
}

QCoro::Task<bool> DevicesOrdersState::cancelOrderRun(QString orderId)
{
    QPointer<DevicesOrdersState> self(this);
    const ResultMap r = co_await m_context.service.cancelOrder(orderId);
    if (r.code != 0)
        DevicesOrdersDetail::failWith(r, "Failed to cancel order");
    // The reload goes through setOrders(), so the cancelled order's new status is also applied to
    // the filtered list.
    if (self)
        co_await loadOrders();
    co_return true;
}

#include "moc_devicesordersstate.cpp"
