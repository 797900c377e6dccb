#include "deviceapi.h"

#include "apipath.h"

QCoro::Task<ApiResponse<Json>> DeviceApi::removeDevice(const QString &id)
{
    RequestOptions o;
    o.requiresAuth = true;
    return m_client.request<Json>(ApiPath::join(QStringLiteral("/device"), id), [](const Json &) { return Json(); },
                                  QStringLiteral("DELETE"), std::move(o));
}
