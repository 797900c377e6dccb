#pragma once

#include "apiclient.h"
#include "catalogue.h"

#include <QList>

// The VPN servers: a list under "servers", or a bare list.
class ServerApi
{
public:
    explicit ServerApi(ApiClient &client) : m_client(client) {}

    QCoro::Task<ApiResponse<QList<Server>>> getServers();

private:
    ApiClient &m_client;
};
