/*
 * Turns sign-in, registration, reset and deletion arguments into request records, serialises them
 * and posts them through the shared client. The device entries take one route into each record, by
 * way of fillDevice. Sign-in and registration have their answers parsed as AuthResponse, while
 * reset and deletion go through postForObject and come back as plain objects. Reset and deletion
 * are two-step exchanges on one path each: the second call repeats the first one's e-mail,
 * password and device and adds the code.
 */
#include "authapi.h"

namespace {

// The device entries as plain texts, so that fillDevice need not deal with a missing device or
// missing keys.
struct DeviceTexts
{
    QString name;
    QString serial;
    QString system;
};

// No device gives three empty texts, the same result as a device without these entries. A map
// holding only "name" = "Laptop" gives "Laptop" and two empty texts.
DeviceTexts deviceTexts(const std::optional<DeviceMap> &device)
{
    if (!device)
        return {};
    // QVariantMap::value returns an invalid QVariant for a key that is not there, so looking up a
    // missing entry neither fails nor adds it to the map. Values of other types go through
    // toString, so the number 42 becomes "42".
    const auto entry = [&](const char *key) {
        const QVariant v = device->value(QString::fromLatin1(key));
        return v.isValid() && !v.isNull() ? v.toString() : QString();
    };
    return {entry("name"), entry("serial"), entry("system")};
}

// A template because the login, registration, reset and deletion records are separate types that
// share only the member names name, serial and system. A new request type needs those three
// members to be usable here.
template<typename Request>
void fillDevice(Request &r, const std::optional<DeviceMap> &device)
{
    const DeviceTexts d = deviceTexts(device);
    r.name = d.name;
    r.serial = d.serial;
    r.system = d.system;
}

// Only the body is set. The other options keep their defaults, so a caller that must limit
// repeated sending has to change the result before passing it on.
RequestOptions authBody(const Json &body)
{
    RequestOptions o;
    o.body = body;
    return o;
}


} // namespace

// Shared by the reset and deletion calls. It takes no options, so a call that needs its own
// sending rules, as login does, must build its request itself.
QCoro::Task<ApiResponse<Json>> AuthApi::postForObject(const QString &path, const Json &body)
{
    return m_client.request<Json>(path, &AuthApi::objectData, QStringLiteral("POST"), authBody(body));
}

// Data that is not an object is rejected by requireObject, so callers of the reset and deletion
// calls can look up members without checking the type first.
Json AuthApi::objectData(const Json &data)
{
    return JsonRead::requireObject(data, QStringLiteral("data"));
}

// E-mail and user name are handed over as given. Whether at least one of them is set is not
// checked here.
QCoro::Task<ApiResponse<AuthResponse>> AuthApi::login(const std::optional<DeviceMap> &device, const QString &password,
                                                      const std::optional<QString> &email,
                                                      const std::optional<QString> &username)
{
    LoginRequest r;
    r.email = email;
    r.username = username;
    r.password = password;
    fillDevice(r, device);
    // A sign-in may register the device: never sent twice.
    RequestOptions o = authBody(r.toJson());
    o.sentAtMostOnce = true;
    return m_client.request<AuthResponse>(QStringLiteral("/auth/login"), objectConverter<AuthResponse>(&AuthResponse::fromJson),
                                          QStringLiteral("POST"), std::move(o));
}

QCoro::Task<ApiResponse<AuthResponse>> AuthApi::registerAccount(const std::optional<DeviceMap> &device,
                                                                const std::optional<QString> &email,
                                                                const std::optional<QString> &username,
                                                                const std::optional<QString> &password,
                                                                const std::optional<QString> &code,
                                                                const std::optional<QString> &referrer)
{
    RegisterRequest r;
    r.email = email;
    r.username = username;
    r.password = password;
    r.code = code;
    r.referrer = referrer;
    fillDevice(r, device);
    RequestOptions o = authBody(r.toJson());
    // Stricter than registerGuest, which leaves retry at its default: here even an attempt that
    // sent nothing is not repeated.
    o.retry = false;
    o.sentAtMostOnce = true;
    return m_client.request<AuthResponse>(QStringLiteral("/auth/register"),
                                          objectConverter<AuthResponse>(&AuthResponse::fromJson), QStringLiteral("POST"), std::move(o));
}

// Uses the same path and record as registerAccount, but leaves e-mail, user name, password, code
// and referrer unset.
QCoro::Task<ApiResponse<AuthResponse>> AuthApi::registerGuest(const DeviceMap &device)
{
    RegisterRequest r;
    fillDevice(r, device);
    // Creates an account: retried only when nothing was sent.
    RequestOptions o = authBody(r.toJson());
    o.sentAtMostOnce = true;
    return m_client.request<AuthResponse>(QStringLiteral("/auth/register"),
                                          objectConverter<AuthResponse>(&AuthResponse::fromJson), QStringLiteral("POST"),
                                          std::move(o));
}

// The new password already goes out with this first step, and the code is left unset. Setting the
// code is what makes the difference to resetPassword, which posts to the same path.
QCoro::Task<ApiResponse<Json>> AuthApi::sendResetCode(const DeviceMap &device, const QString &email,
                                                      const QString &newPassword)
{
    ResetPasswordRequest r;
    r.email = email;
    r.password = newPassword;
    fillDevice(r, device);
    return postForObject(QStringLiteral("/auth/reset"), r.toJson());
}

// Sends the e-mail and new password again together with the code, so the caller must keep both
// from the sendResetCode step.
QCoro::Task<ApiResponse<Json>> AuthApi::resetPassword(const DeviceMap &device, const QString &email,
                                                      const QString &newPassword, const QString &code)
{
    ResetPasswordRequest r;
    r.email = email;
    r.password = newPassword;
    r.code = code;
    fillDevice(r, device);
    return postForObject(QStringLiteral("/auth/reset"), r.toJson());
}

// Leaves the code unset. With an e-mail, the deletion is completed by confirmDeleteAccount on the
// same path.
QCoro::Task<ApiResponse<Json>> AuthApi::deleteAccount(const DeviceMap &device, const QString &password,
                                                      const std::optional<QString> &email,
                                                      const std::optional<QString> &username)
{
    DeleteAccountRequest r;
    r.email = email;
    r.username = username;
    r.password = password;
    fillDevice(r, device);
    return postForObject(QStringLiteral("/auth/delete"), r.toJson());
}

// Takes no user name, since the code step exists only for accounts with an e-mail. E-mail and
// password are sent again along with the code.
QCoro::Task<ApiResponse<Json>> AuthApi::confirmDeleteAccount(const DeviceMap &device, const QString &email,
                                                             const QString &password, const QString &code)
{
    DeleteAccountRequest r;
    r.email = email;
    r.password = password;
    r.code = code;
    fillDevice(r, device);
    return postForObject(QStringLiteral("/auth/delete"), r.toJson());
}
