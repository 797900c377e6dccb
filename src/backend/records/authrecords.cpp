/*
 * Builds the JSON bodies for login, registration, password reset and account deletion, and reads
 * the answer that carries the id and token. The request builders share putDevice for the device
 * members and leave absent optional values out through putIfPresent. They check no combinations of
 * members: a login with neither email nor username still yields a body.
 */
#include "authrecords.h"

#include "recordjson.h"

using namespace RecordJson;

namespace {

// The three texts share one type, so swapped arguments would compile and send values under the
// wrong keys.
void putDevice(Json &out, const QString &name, const QString &serial, const QString &system)
{
    out["name"] = utf8(name);
    out["serial"] = utf8(serial);
    out["system"] = utf8(system);
}

} // namespace

Json LoginRequest::toJson() const
{
    Json out = Json::object();
    putIfPresent(out, "email", email);
    putIfPresent(out, "username", username);
    out["password"] = utf8(password);
    putDevice(out, name, serial, system);
    return out;
}

Json RegisterRequest::toJson() const
{
    Json out = Json::object();
    putIfPresent(out, "email", email);
    putIfPresent(out, "username", username);
    putIfPresent(out, "password", password);
    putDevice(out, name, serial, system);
    putIfPresent(out, "code", code);
    putIfPresent(out, "referrer", referrer);
    return out;
}

Json ResetPasswordRequest::toJson() const
{
    Json out = Json::object();
    out["email"] = utf8(email);
    out["password"] = utf8(password);
    putDevice(out, name, serial, system);
    putIfPresent(out, "code", code);
    return out;
}

Json DeleteAccountRequest::toJson() const
{
    Json out = Json::object();
    putIfPresent(out, "email", email);
    putIfPresent(out, "username", username);
    out["password"] = utf8(password);
    putDevice(out, name, serial, system);
    putIfPresent(out, "code", code);
    return out;
}

AuthResponse AuthResponse::fromJson(const Json &json)
{
    JsonRead::requireObject(json, QStringLiteral("AuthResponse"));
    AuthResponse r;
    // The id is taken in text form, so a number is accepted; the token must be a JSON string, and
    // a missing one leaves it empty.
    r.id = text(json, "id");
    r.token = JsonRead::string(json, "token");
    return r;
}

Json AuthResponse::toJson() const
{
    Json out = Json::object();
    out["id"] = utf8(id);
    out["token"] = utf8(token);
    return out;
}

QString AuthResponse::toString() const
{
    // Both texts go into one arg call, so a "%2" inside the id is not replaced.
    return QStringLiteral("AuthResponse(id: %1, token: %2)")
        .arg(id, token.isEmpty() ? QStringLiteral("none") : QStringLiteral("<hidden>"));
}
