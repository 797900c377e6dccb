#pragma once

#include "corewire.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// One answer the stand-in gives to a call: a value (null is "answered with
// nothing"), an error, or none at all (the call hangs), after an optional
// delay on the process clock.
struct CoreAnswer
{
    enum class Kind { Value, Error, Hang };

    Kind kind = Kind::Value;
    Json value;
    QString code;
    QString message;
    std::chrono::milliseconds delay{0};

    static CoreAnswer ofValue(Json value) { CoreAnswer a; a.value = std::move(value); return a; }
};

// How the stand-in behaves: read from a JSON file such as
//
//   {
//     "status": "STOPPED",
//     "start": {"delayMs": 300, "becomes": "STARTED"},
//     "stop": {"delayMs": 200, "becomes": "STOPPED"},
//     "ruleSetDir": "/tmp/rules",
//     "methods": {
//       "checkKorrinPermission": [false, true],
//       "isUACEnabled": false,
//       "getKorrinStatus": {"error": {"code": "failed", "message": "core busy"}},
//       "stopKorrin": {"hang": true},
//       "getLogFilePath": {"value": null, "delayMs": 500}
//     },
//     "listen": [{"error": {"code": "not_implemented"}}, null]
//   }
//
// Every member is optional. "methods" scripts the answers of the core
// channel's methods; "listen" those of a listen call on the status channel.
// A script is one answer or an array of them, used in turn, the last one
// repeating. An answer is a plain value (not an object), or an object with
// exactly one of "value", "error" ({"code", "message"}) or "hang": true, and
// optionally "delayMs". A method without a script behaves like a small core
// (see CoreStandIn). Unknown members and method names are refused, so a typo
// does not go unnoticed.
struct CoreScenario
{
    struct Transition
    {
        std::chrono::milliseconds delay;
        QString becomes;
    };

    QString status = QStringLiteral("STOPPED");
    Transition start{std::chrono::milliseconds(300), QStringLiteral("STARTED")};
    Transition stop{std::chrono::milliseconds(200), QStringLiteral("STOPPED")};
    std::optional<QString> ruleSetDir;
    QHash<QString, QList<CoreAnswer>> methods;
    QList<CoreAnswer> listen;

    static std::optional<CoreScenario> fromJson(const Json &document, QString *why = nullptr);
    static std::optional<CoreScenario> fromText(const QByteArray &text, QString *why = nullptr);
    static std::optional<CoreScenario> fromFile(const QString &path, QString *why = nullptr);

    // The methods of the core channel.
    static const QStringList &knownMethods();
};
