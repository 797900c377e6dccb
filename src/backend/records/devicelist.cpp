/*
 * Reads the device list and an optional device limit from a reply, and writes single device
 * records back. The reply is either a bare array or an object with "devices"; other shapes give an
 * empty list. A "devices" value of the wrong type raises ClientError, whereas deviceLimitOf drops
 * an unusable limit and the list is still read.
 */
#include "devicelist.h"

#include "recordjson.h"

#include <cmath>
#include <limits>

using namespace RecordJson;

DeviceRecord DeviceRecord::fromJson(const Json &json)
{
    JsonRead::requireObject(json, QStringLiteral("DeviceRecord"));
    DeviceRecord d;
    d.id = text(json, "id");
    d.userId = text(json, "user_id");
    d.name = JsonRead::string(json, "name");
    d.serial = JsonRead::string(json, "serial");
    d.system = JsonRead::string(json, "system");
    d.createdAt = serverTime(json, "created_at");
    d.updatedAt = serverTime(json, "updated_at");
    return d;
}

Json DeviceRecord::toJson() const
{
    Json out = Json::object();
    out["id"] = utf8(id);
    out["user_id"] = utf8(userId);
    out["name"] = utf8(name);
    out["serial"] = utf8(serial);
    out["system"] = utf8(system);
    out["created_at"] = timeValue(createdAt);
    out["updated_at"] = timeValue(updatedAt);
    return out;
}

namespace {

std::optional<qint64> deviceLimitOf(const Json *value)
{
    if (!value)
        return std::nullopt;
    std::optional<qint64> limit;
    // True for signed and unsigned integers alike, so the unsigned range is tested before the
    // value is read as signed.
    if (value->is_number_integer()) {
        // An unsigned value past the signed range is no limit a device
        // count can reach either.
        if (value->is_number_unsigned()
            && value->get<Json::number_unsigned_t>() > Json::number_unsigned_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        limit = value->get<qint64>();
    } else if (value->is_number()) {
        const double whole = std::trunc(value->get<double>());
        // The range is tested first because the cast is undefined outside it. The upper bound is
        // excluded since 2^63 itself does not fit, and NaN fails the comparisons. 2.9 arrives here
        // as 2.
        if (whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)
            limit = static_cast<qint64>(whole);
    } else {
        bool ok = false;
        // The text "5" counts as 5; "5.5" or true does not parse and gives no limit.
        const qint64 parsed = JsonRead::textForm(*value).toLongLong(&ok, 10);
        if (ok)
            limit = parsed;
    }
    // Zero and negative limits count as none, and so does 0.9, which was cut to 0.
    return limit && *limit >= 1 ? limit : std::nullopt;
}

} // namespace

DeviceList DeviceList::fromJson(const Json &data)
{
    DeviceList list;
    const Json *items = nullptr;
    if (data.is_array()) {
        items = &data;
    } else if (data.is_object()) {
        // Read for its type only: the count is not kept.
        JsonRead::optInteger(data, "total");
        items = JsonRead::member(data, "devices");
        if (items && !items->is_array())
            throw ClientError(ClientError::Kind::Type,
                              QStringLiteral("type '%1' is not a subtype of type 'List' (member \"devices\")")
                                  .arg(JsonRead::typeName(*items)));
        // Read before the return below, so an object without "devices" still yields its limit.
        list.deviceLimit = deviceLimitOf(JsonRead::member(data, "device_limit"));
    }
    if (!items)
        return list;
    list.devices.reserve(static_cast<qsizetype>(items->size()));
    for (const Json &item : *items)
        list.devices.append(DeviceRecord::fromJson(item));
    return list;
}
