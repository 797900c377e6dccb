/*
 * Fetches the server list from a public path with a plain GET, using the client's default options.
 */
#include "serverapi.h"

QCoro::Task<ApiResponse<QList<Server>>> ServerApi::getServers()
{
    return m_client.request<QList<Server>>(QStringLiteral("/public/server"),
                                           parseListResponse<Server>(QStringLiteral("servers"), &Server::fromJson),
                                           QStringLiteral("GET"));
}
