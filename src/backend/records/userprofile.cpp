/*
 * Reads and writes the user's profile and the device nested in it. Members the record names go
 * into typed fields and the others into extra, so a profile written by toJson keeps data this code
 * does not know. The key list decides which side a member falls on, both when reading and when
 * writing.
 */
#include "userprofile.h"

#include "recordjson.h"

#include <algorithm>
#include <iterator>

using namespace RecordJson;

// The id takes any value's text form, while the other texts must be JSON strings. A fault here
// also fails the profile that contains the device.
UserDevice UserDevice::fromJson(const Json &json)
{
    JsonRead::requireObject(json, QStringLiteral("UserDevice"));
    UserDevice d;
    d.id = text(json, "id");
    d.name = JsonRead::string(json, "name");
    d.serial = JsonRead::string(json, "serial");
    d.system = JsonRead::string(json, "system");
    d.status = JsonRead::string(json, "status");
    d.address = JsonRead::string(json, "address");
    d.userId = JsonRead::string(json, "user_id");
    d.createdAt = stringTime(json, "created_at");
    d.updatedAt = stringTime(json, "updated_at");
    return d;
}

Json UserDevice::toJson() const
{
    Json out = Json::object();
    out["id"] = utf8(id);
    out["name"] = utf8(name);
    out["serial"] = utf8(serial);
    out["system"] = utf8(system);
    out["status"] = utf8(status);
    out["address"] = utf8(address);
    out["user_id"] = utf8(userId);
    out["created_at"] = timeValue(createdAt);
    out["updated_at"] = timeValue(updatedAt);
    return out;
}

namespace {

// Has to match the members that fromJson and toJson handle by name. A new field missing from this
// list would land in extra too, and its old value would overwrite the field's on writing.
constexpr const char *kProfileKeys[] = {"id", "email", "username", "code", "status", "device", "created_at", "updated_at"};

bool isProfileKey(const std::string &key)
{
    // key is a std::string, so == compares the characters and not the pointers.
    return std::any_of(std::begin(kProfileKeys), std::end(kProfileKeys), [&](const char *k) { return key == k; });
}

} // namespace

UserProfile UserProfile::fromJson(const Json &json)
{
    JsonRead::requireObject(json, QStringLiteral("UserProfile"));
    UserProfile p;
    p.id = text(json, "id");
    p.email = JsonRead::string(json, "email");
    p.username = JsonRead::optString(json, "username");
    p.code = JsonRead::optString(json, "code");
    p.status = JsonRead::string(json, "status", QStringLiteral("active"));
    if (const Json *device = optObject(json, "device"))
        p.device = UserDevice::fromJson(*device);
    p.createdAt = stringTime(json, "created_at");
    p.updatedAt = stringTime(json, "updated_at");
    // Given "id", "email" and "role", only "role" is copied to extra. A named member that is null
    // is not copied either.
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (!isProfileKey(it.key()))
            p.extra[it.key()] = it.value();
    }
    return p;
}

Json UserProfile::toJson() const
{
    Json out = Json::object();
    out["id"] = utf8(id);
    out["email"] = utf8(email);
    putIfPresent(out, "username", username);
    putIfPresent(out, "code", code);
    out["status"] = utf8(status);
    if (device)
        out["device"] = device->toJson();
    out["created_at"] = timeValue(createdAt);
    out["updated_at"] = timeValue(updatedAt);
    // extra is a public field and may hold another kind of value; it.key() works only on an
    // object's iterators.
    if (extra.is_object()) {
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            // Checked again because extra can be filled without fromJson; a named key in it must
            // not replace the value written above.
            if (!isProfileKey(it.key()))
                out[it.key()] = it.value();
        }
    }
    return out;
}
