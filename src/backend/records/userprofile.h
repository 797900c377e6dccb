#pragma once

#include "json.h"
#include "utctime.h"

#include <QString>

#include <optional>

// The device object inside a user profile.
struct UserDevice
{
    QString id;
    QString name;
    QString serial;
    QString system;
    QString status;
    QString address;
    QString userId;
    UtcTime createdAt; // now when the answer has none
    UtcTime updatedAt;

    static UserDevice fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const UserDevice &) const = default;
};

// The signed-in user's profile (POST "/user"). The session keeps its written
// form as the current user, so every member the server sent that the record
// does not name (role, balance, referral_code, ...) is kept and written back
// after the named ones, in the server's order.
struct UserProfile
{
    QString id;
    QString email;
    std::optional<QString> username;
    std::optional<QString> code;
    QString status = QStringLiteral("active");
    std::optional<UserDevice> device;
    UtcTime createdAt; // now when the answer has none
    UtcTime updatedAt;
    Json extra = Json::object(); // the other members, as sent

    static UserProfile fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const UserProfile &) const = default;
};
