/*
 * Lists the account's devices and removes one by id. The id is checked before a request is built,
 * so an unusable one is answered locally.
 */
#include "deviceapi.h"

#include "apipath.h"
#include "resourcecalls.h"

QCoro::Task<ApiResponse<DeviceList>> DeviceApi::getDevices()
{
    RequestOptions o;
    o.requiresAuth = true;
    return m_client.request<DeviceList>(QStringLiteral("/device"), &DeviceList::fromJson, QStringLiteral("POST"),
                                        std::move(o));
}

// The converter ignores what it is given, so no shape of data can make a removal fail. It still
// yields a null Json, which withoutData then drops.
QCoro::Task<ApiResponse<Json>> DeviceApi::removeDevice(const QString &id)
{
    const std::optional<QString> path = ApiPath::tryJoin(QStringLiteral("/device"), id);
    if (!path)
        return ResourceCalls::refusedSegment<Json>();
    RequestOptions o;
    o.requiresAuth = true;
    return ResourceCalls::withoutData(
        m_client.request<Json>(*path, [](const Json &) { return Json(); }, QStringLiteral("DELETE"), std::move(o)));
}
