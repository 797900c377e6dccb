#pragma once

#include "apiclient.h"
#include "devicelist.h"

// The account's devices.
class DeviceApi
{
public:
    explicit DeviceApi(ApiClient &client) : m_client(client) {}

    // POST "/device" without a body.
    QCoro::Task<ApiResponse<DeviceList>> getDevices();
    // DELETE "/device/<id>", the id as one path segment. The answer's data is
    // ignored.
    QCoro::Task<ApiResponse<Json>> removeDevice(const QString &id);

private:
    ApiClient &m_client;
};
