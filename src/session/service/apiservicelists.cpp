// ApiService's device and order operations: the device list (held, stored
// under user_devices, and shown from either when the backend cannot answer),
// the current device, device removal, and the order list (memory only) with
// cancellation.
#include "apiservice.h"
#include "clienterror.h"

#include "apiclient.h"
#include "async.h"
#include "deviceapi.h"
#include "orderapi.h"
#include "sessionlog.h"
#include "sessionmessages.h"
#include "storagekeys.h"

using namespace SessionText;

namespace ApiServiceLists {

// Only reported as the limit in the order data; it does not cut the list, so 60 held orders give
// total 60 and limit 50.
constexpr qint64 kOrderPageLimit = 50;
// The limit reported when there is no token and no held device; otherwise deviceData reports the
// device count.
constexpr qint64 kEmptyDevicePageLimit = 50;

QString fixedText(const char *s)
{
    return QString::fromLatin1(s);
}

// A member written as text: a string as it is, a number in its JSON form.
QString memberText(const Json &object, const char *key)
{
    // A missing member and a null one both read as empty text. Numbers become their digits, so an
    // id of 42 matches the text "42" that a caller passes in.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return QString();
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return JsonText::toQString(*it);
}

Json orderData(const Json &orders, bool fromCache)
{
    Json d = Json::object();
    d["orders"] = orders;
    d["total"] = orders.size();
    d["offset"] = 0;
    d["limit"] = kOrderPageLimit;
    if (fromCache)
        d["fromCache"] = true;
    return d;
}

// Sets the flag on the result itself, which is separate from the fromCache member inside the data;
// the callers here set both.
ResultMap cached(ResultMap r)
{
    r.fromCache = true;
    return r;
}

} // namespace ApiServiceLists

using ApiServiceLists::fixedText;
using ApiServiceLists::memberText;

// ---- devices -----------------------------------------------------------------

Json ApiService::deviceData(bool withLimit, bool fromCache) const
{
    Json d = Json::object();
    d["devices"] = m_devices;
    d["total"] = m_devices.size();
    d["offset"] = 0;
    d["limit"] = m_devices.size();
    // With withLimit the key is present even when the server has sent no limit, as null; without
    // it the key is left out, so a reader can tell unknown from not reported.
    if (withLimit)
        d["device_limit"] = m_deviceLimit ? Json(*m_deviceLimit) : Json(nullptr);
    if (fromCache)
        d["fromCache"] = true;
    return d;
}

bool ApiService::adoptStoredDevices()
{
    if (!m_preferences)
        return false;
    const std::optional<QString> stored = m_preferences->getString(StorageKeys::userDevices());
    if (!stored)
        return false;
    const std::optional<Json> parsed = JsonText::parse(stored->toUtf8());
    if (!parsed || !parsed->is_array())
        return false;
    // The new list is built aside and replaces the held one only after the stored text has proved
    // to be an array, so a failed decode leaves m_devices alone. Entries that are not objects are
    // dropped, because later code looks up members in each device.
    Json list = Json::array();
    for (const Json &entry : *parsed) {
        if (entry.is_object())
            list.push_back(entry);
    }
    m_devices = std::move(list);
    // Marked before the announcement, so that listeners get the list with the current device
    // already flagged.
    markCurrentDevice();
    announceDevices();
    return true;
}

// Tries the backend first, then the held list, then the stored one, and reports a failure only
// when all three give nothing. Without a token no request is made and only the held list is used.
QCoro::Task<ResultMap> ApiService::getDevices()
{
    ensureInitialized();
    pushToken();
    if (m_token) {
        // Taken before the first wait and kept in the coroutine, so it can be asked after resuming
        // even if the service is gone. Each later use of a member after a wait has to follow such
        // a check.
        const std::weak_ptr<const char> life = m_life;
        // What the backend said when it said no (nothing held to show instead).
        std::optional<ResultMap> refusal;
        // Set only by an exception, while refusal is set only by an answer; at most one of them
        // holds a value after the try block.
        std::optional<QString> error;
        try {
            DeviceApi api(m_client);
            const ApiResponse<DeviceList> r = co_await api.getDevices();
            if (life.expired())
                co_return closedResult();
            // The 429 stays in the result although data comes with it, so the caller can see the
            // limit. With nothing held, the answer goes on as a refusal and the stored list may
            // still cover it.
            if (r.isRateLimited() && !m_devices.empty())
                co_return ApiServiceLists::cached(
                    ResultMap::of(429, fixedText(kRateLimitedCached), deviceData(true, true)));
            if (r.code == 0 && r.data) {
                Json list = Json::array();
                for (const DeviceRecord &d : r.data->devices)
                    list.push_back(d.toJson());
                m_devices = std::move(list);
                // An answer without a limit leaves the earlier one in place.
                if (r.data->deviceLimit)
                    m_deviceLimit = r.data->deviceLimit;
                markCurrentDevice();
                // An empty list is not written, so the stored text stays as it was.
                if (m_preferences && !m_devices.empty()) {
                    const QString text = JsonText::toQString(m_devices);
                    co_await m_preferences->setString(StorageKeys::userDevices(), text);
                    // Writing the preferences is a second wait, so the service may have gone since
                    // the check above.
                    if (life.expired())
                        co_return closedResult();
                }
                announceDevices();
                co_return ResultMap::of(0, fixedText(kDevicesRetrieved), deviceData(true, false));
            }
            const QString message = r.message.isEmpty() ? fixedText(kFailedToLoadDevices) : r.message;
            if (!m_devices.empty())
                co_return ApiServiceLists::cached(ResultMap::of(r.code, message, deviceData(true, true)));
            // Code 0 without a list loaded nothing either.
            refusal = ResultMap::of(r.code != 0 ? r.code : 500, message);
        } catch (const std::exception &e) {
            error = ClientError::describe(e);
        }
        // Also needed after an exception, which may arrive when the service is already gone; the
        // lines below read its members.
        if (life.expired())
            co_return closedResult();
        // A failed request with a list in hand counts as code 0, whereas a refusal above keeps the
        // backend's own code beside the held list.
        if (error && !m_devices.empty())
            co_return ApiServiceLists::cached(ResultMap::of(0, fixedText(kDevicesFromCache), deviceData(false, true)));
        if (adoptStoredDevices())
            co_return ApiServiceLists::cached(ResultMap::of(0, fixedText(kDevicesFromCache), deviceData(true, true)));
        // Nothing held, nothing stored: the failure is the answer, never an
        // empty list that looks like an account without devices.
        if (refusal)
            co_return *refusal;
        // No refusal means the request threw, so error holds the text here.
        co_return ResultMap::of(500, fixedText(kFailedToLoadDevicesPrefix) + error.value_or(QString()));
    }
    if (!m_devices.empty())
        co_return ApiServiceLists::cached(ResultMap::of(0, fixedText(kUsingCachedDevices), deviceData(false, true)));
    Json empty = Json::object();
    empty["devices"] = Json::array();
    empty["total"] = 0;
    empty["offset"] = 0;
    empty["limit"] = ApiServiceLists::kEmptyDevicePageLimit;
    co_return ResultMap::of(0, fixedText(kNoDevicesFound), empty);
}

QCoro::Task<ResultMap> ApiService::getCurrentDevice()
{
    const std::weak_ptr<const char> life = m_life;
    // Sends no request of its own; the pause only gives a device load already under way time to
    // replace the list.
    co_await Async::delay(kCurrentDeviceWait);
    if (life.expired())
        co_return closedResult();
    // Marked again because the list may have been replaced during the pause.
    markCurrentDevice();
    for (const Json &device : m_devices) {
        // A missing flag, or one that is not a boolean, counts as not current instead of raising
        // an error.
        const auto flag = device.find("is_current");
        if (flag != device.end() && flag->is_boolean() && flag->get<bool>())
            co_return ResultMap::of(0, fixedText(kCurrentDeviceRetrieved), device);
    }
    co_return ResultMap::of(404, fixedText(kNoCurrentDevice));
}

// The serial is taken by value, since the coroutine can outlive the caller's string while it
// waits.
QCoro::Task<ResultMap> ApiService::removeDevice(QString serial)
{
    ensureInitialized();
    pushToken();
    if (!m_token)
        co_return ResultMap::of(401, fixedText(kAuthenticationRequired));
    // Checked before any request and against both members: with a current device of id 7 and
    // serial "A1", either "7" or "A1" gives 400.
    for (const Json &device : m_devices) {
        const bool current = device.value("is_current", false);
        if (current && (memberText(device, "id") == serial || memberText(device, "serial") == serial))
            co_return ResultMap::of(400, fixedText(kCurrentDeviceNotRemovable));
    }
    QString error;
    const std::weak_ptr<const char> life = m_life;
    try {
        DeviceApi api(m_client);
        const ApiResponse<Json> r = co_await api.removeDevice(serial);
        if (life.expired())
            co_return closedResult();
        if (r.code != 0)
            co_return ResultMap::of(r.code, r.message.isEmpty() ? fixedText(kFailedToRemoveDevice) : r.message);
        // Filters the list as it is after the answer, not as it was before the wait, so a load
        // that finished meanwhile is not undone. Only the serial is compared here, not the id.
        Json kept = Json::array();
        for (const Json &device : m_devices) {
            if (memberText(device, "serial") != serial)
                kept.push_back(device);
        }
        m_devices = std::move(kept);
        announceDevices();
        co_return ResultMap::of(0, fixedText(kDeviceRemoved));
    } catch (const std::exception &e) {
        error = ClientError::describe(e);
    }
    // Uses no member of the service, so no lifetime check is needed before it.
    co_return ResultMap::of(500, fixedText(kFailedToRemoveDevicePrefix) + error);
}

// ---- orders ------------------------------------------------------------------

QCoro::Task<ResultMap> ApiService::getOrders()
{
    ensureInitialized();
    pushToken();
    // The 401 still carries the held orders as data, unlike the one in removeDevice and
    // cancelOrder.
    if (!m_token)
        co_return ResultMap::of(401, fixedText(kAuthenticationRequired), ApiServiceLists::orderData(m_orders, false));
    QString error;
    const std::weak_ptr<const char> life = m_life;
    try {
        OrderApi api(m_client);
        const ApiResponse<QList<Order>> r = co_await api.getOrders();
        if (life.expired())
            co_return closedResult();
        // Read after the wait, since another call may have filled or replaced the orders
        // meanwhile.
        const bool held = !m_orders.empty();
        if (r.isRateLimited() && held)
            co_return ApiServiceLists::cached(
                ResultMap::of(429, fixedText(kRateLimitedCached), ApiServiceLists::orderData(m_orders, true)));
        if (r.code == 0 && r.data) {
            Json list = Json::array();
            for (const Order &o : *r.data)
                list.push_back(o.toJson());
            m_orders = std::move(list);
            announceOrders();
            co_return ResultMap::of(0, fixedText(kOrdersRetrieved), ApiServiceLists::orderData(m_orders, false));
        }
        const QString message = r.message.isEmpty() ? fixedText(kFailedToFetchOrders) : r.message;
        // Code 0 without a list loaded nothing, so it becomes 500 even when held orders are sent
        // along; getDevices keeps the 0 in that case.
        const qint64 code = r.code != 0 ? r.code : 500;
        if (held)
            co_return ApiServiceLists::cached(ResultMap::of(code, message, ApiServiceLists::orderData(m_orders, true)));
        co_return ResultMap::of(code, message);
    } catch (const std::exception &e) {
        error = ClientError::describe(e);
    }
    if (life.expired())
        co_return closedResult();
    if (!m_orders.empty())
        co_return ApiServiceLists::cached(
            ResultMap::of(0, fixedText(kOrdersFromCache), ApiServiceLists::orderData(m_orders, true)));
    // After an exception the data is an empty order page, while a refusal with nothing held
    // carries no data.
    co_return ResultMap::of(500, fixedText(kFailedToFetchOrdersPrefix) + error,
                            ApiServiceLists::orderData(Json::array(), false));
}

QCoro::Task<ResultMap> ApiService::cancelOrder(QString orderId)
{
    ensureInitialized();
    pushToken();
    if (!m_token)
        co_return ResultMap::of(401, fixedText(kAuthenticationRequired));
    const std::weak_ptr<const char> life = m_life;
    try {
        OrderApi api(m_client);
        const ApiResponse<Json> r = co_await api.cancelOrder(orderId);
        if (life.expired())
            co_return closedResult();
        if (r.code != 0)
            co_return ResultMap::of(r.code, r.message.isEmpty() ? fixedText(kFailedToCancelOrder) : r.message);
        // Changes the held copy in place, so the new status shows without another load. An order
        // that is not held still gives success, but then no orderEvent is sent.
        for (Json &order : m_orders) {
            if (memberText(order, "id") == orderId) {
                order["status"] = "cancelled";
                announceOrders();
                break;
            }
        }
        co_return ResultMap::of(0, fixedText(kOrderCancelled));
    } catch (const std::exception &) {
        // The exception's text goes neither into the log nor into the result, which is the fixed
        // failure text.
        logSessionWarning(QStringLiteral("[ApiService] Cancel order request failed"));
    }
    co_return ResultMap::of(500, fixedText(kFailedToCancelOrder));
}
