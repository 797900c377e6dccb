#pragma once

#include "json.h"

#include <QString>

#include <optional>

// The bodies of the authentication requests and the record their answers
// carry. Optional members are left out when they have no value, never sent
// as null. "name", "serial" and "system" are the device identity's values.

struct LoginRequest
{
    std::optional<QString> email;
    std::optional<QString> username;
    QString password;
    QString name;
    QString serial;
    QString system;

    Json toJson() const;
};

// A full registration, or a guest one (only the device members).
struct RegisterRequest
{
    std::optional<QString> email;
    std::optional<QString> username;
    std::optional<QString> password;
    QString name;
    QString serial;
    QString system;
    std::optional<QString> code;     // the e-mailed verification code
    std::optional<QString> referrer; // the referral code the user entered

    Json toJson() const;
};

// Without a code it asks for a reset code; with one it sets the password.
struct ResetPasswordRequest
{
    QString email;
    QString password;
    QString name;
    QString serial;
    QString system;
    std::optional<QString> code;

    Json toJson() const;
};

// Without a code the first step of a deletion; with one the confirmation.
struct DeleteAccountRequest
{
    std::optional<QString> email;
    std::optional<QString> username;
    QString password;
    QString name;
    QString serial;
    QString system;
    std::optional<QString> code;

    Json toJson() const;
};

// The answer of a sign-in or a registration.
struct AuthResponse
{
    QString id;
    QString token;

    static AuthResponse fromJson(const Json &json);
    Json toJson() const;
    // For logs: the token is never shown.
    QString toString() const;

    bool operator==(const AuthResponse &) const = default;
};
