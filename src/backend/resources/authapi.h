#pragma once

#include "apiclient.h"
#include "authrecords.h"
#include "devicemap.h"
#include "userprofile.h"

#include <optional>

// Sign-in, registration, password reset and account deletion. None of these
// calls sends the session token. Every operation hands back the pipeline's
// answer as it is: failures arrive as answers, nothing is thrown.
class AuthApi
{
public:
    explicit AuthApi(ApiClient &client) : m_client(client) {}

    // Without a device all three device members are sent empty.
    QCoro::Task<ApiResponse<AuthResponse>> login(const std::optional<DeviceMap> &device, const QString &password,
                                                 const std::optional<QString> &email,
                                                 const std::optional<QString> &username);
    // A full registration. Never retried: a second attempt after a time-out
    // could register twice.
    QCoro::Task<ApiResponse<AuthResponse>> registerAccount(const std::optional<DeviceMap> &device,
                                                           const std::optional<QString> &email,
                                                           const std::optional<QString> &username,
                                                           const std::optional<QString> &password,
                                                           const std::optional<QString> &code,
                                                           const std::optional<QString> &referrer);
    // A guest account: the body holds the device members only.
    QCoro::Task<ApiResponse<AuthResponse>> registerGuest(const DeviceMap &device);
    // Asks the server to e-mail a reset code.
    QCoro::Task<ApiResponse<Json>> sendResetCode(const DeviceMap &device, const QString &email,
                                                 const QString &newPassword);
    QCoro::Task<ApiResponse<Json>> resetPassword(const DeviceMap &device, const QString &email,
                                                 const QString &newPassword, const QString &code);
    // The first step of a deletion (with the e-mail), or the only one for an
    // account that has a user name alone.
    QCoro::Task<ApiResponse<Json>> deleteAccount(const DeviceMap &device, const QString &password,
                                                 const std::optional<QString> &email,
                                                 const std::optional<QString> &username);
    QCoro::Task<ApiResponse<Json>> confirmDeleteAccount(const DeviceMap &device, const QString &email,
                                                        const QString &password, const QString &code);

    // The converter of the reset and deletion answers: an object, as it came.
    static Json objectData(const Json &data);

private:
    // POST of a request body whose answer is an object passed on as it came.
    QCoro::Task<ApiResponse<Json>> postForObject(const QString &path, const Json &body);

    ApiClient &m_client;
};
