#pragma once

#include "apiclient.h"
#include "membership.h"

#include <QList>

// The signed-in user's membership and the VPN configuration: one path,
// "/member", read with GET (the membership) and POST (the configuration).
class MemberApi
{
public:
    explicit MemberApi(ApiClient &client) : m_client(client) {}

    QCoro::Task<ApiResponse<Membership>> getMembership(bool quick = false);
    // The configuration as the base64 text of its JSON; empty when the answer
    // has none.
    QCoro::Task<ApiResponse<QString>> fetchConfig();

    // The "config" member of the data object: a string, or empty when
    // missing or null; any other type is a type error.
    static QString configConverter(const Json &data);

private:
    ApiClient &m_client;
};
