#pragma once

#include "corewire.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// One answer the stand-in gives to a call: a value (null is "answered with
// nothing"), an error, none at all (the call hangs), or a dropped connection
// (the core going away mid-call), after an optional delay on the process
// clock.
struct CoreAnswer
{
    enum class Kind { Value, Error, Hang, Drop };

    Kind kind = Kind::Value;
    Json value;
    QString code;
    QString message;
    std::chrono::milliseconds delay{0};

    static CoreAnswer ofValue(Json value) { CoreAnswer a; a.value = std::move(value); return a; }
};

// Something the stand-in does on its own, `delay` after its trigger: after
// it starts listening (trigger empty), after it first accepted a "listen"
// ("listen"), or after its first answer to a method (the method's name).
struct CoreTimedEvent
{
    enum class Kind {
        Status,      // set the status and tell the listeners (`text`)
        Event,       // send any value as a status-channel event (`value`)
        StreamError, // an error on the status stream (`code`, `text`)
        StreamEnd,   // end the status stream of every listener
        Drop,        // drop every client connection
        Log,         // append a line to the log file (`text`)
    };

    QString after;
    std::chrono::milliseconds delay{0};
    Kind kind = Kind::Status;
    QString text;
    QString code;
    Json value;
};

// How the stand-in behaves: read from a JSON file such as
//
//   {
//     "status": "STOPPED",
//     "start": [{"delayMs": 300, "becomes": "INVALID"}, {"delayMs": 300, "becomes": "STARTED"}],
//     "stop": {"delayMs": 200, "becomes": "STOPPED"},
//     "ruleSetDir": "/tmp/rules",
//     "invalidConfig": "refuse",
//     "methods": {
//       "checkKorrinPermission": [false, true],
//       "isUACEnabled": false,
//       "getKorrinStatus": {"error": {"code": "failed", "message": "core busy"}},
//       "stopKorrin": {"hang": true},
//       "selectOutbound": {"drop": true},
//       "getLogFilePath": {"value": null, "delayMs": 500}
//     },
//     "listen": [{"error": {"code": "not_implemented"}}, null],
//     "events": [
//       {"after": "listen", "delayMs": 100, "error": {"code": "failed", "message": "core busy"}},
//       {"after": "listen", "delayMs": 200, "end": true},
//       {"delayMs": 5000, "drop": true}
//     ],
//     "logGrowth": {"everyMs": 1000, "line": "traffic tick {n}", "count": 10}
//   }
//
// Every member is optional; tests/peers/README.md tells them all. "start"
// and "stop" give the transition of each accepted start or stop in turn, the
// last one repeating. "methods" scripts the answers of the core channel's
// methods; "listen" those of a listen call on the status channel. A script is
// one answer or an array of them, used in turn, the last one repeating. An
// answer is a plain value (not an object), or an object with exactly one of
// "value", "error" ({"code", "message"}), "hang": true or "drop": true, and
// optionally "delayMs". A method without a script behaves like a small core
// (see CoreStandIn). Unknown members and method names are refused, so a typo
// does not go unnoticed.
struct CoreScenario
{
    // What an accepted start or stop does: the status `through` at once (none:
    // no event), then `becomes` after `delay` (none: it stays there).
    struct Transition
    {
        std::chrono::milliseconds delay;
        std::optional<QString> through;
        std::optional<QString> becomes;
    };
    struct LogGrowth
    {
        std::chrono::milliseconds every{1000};
        QString line;
        int count = -1; // -1: while it runs
    };

    // What a start with a configuration the core would not run does: it is
    // accepted and the status becomes "INVALID" at once, or it is refused.
    enum class OnInvalidConfig { Invalid, Refuse };

    QString status = QStringLiteral("STOPPED");
    QList<Transition> start{{std::chrono::milliseconds(300), QStringLiteral("STARTING"), QStringLiteral("STARTED")}};
    QList<Transition> stop{{std::chrono::milliseconds(200), QStringLiteral("STOPPING"), QStringLiteral("STOPPED")}};
    std::optional<QString> ruleSetDir;
    OnInvalidConfig invalidConfig = OnInvalidConfig::Invalid;
    QHash<QString, QList<CoreAnswer>> methods;
    QList<CoreAnswer> listen;
    QList<CoreTimedEvent> events;
    std::optional<LogGrowth> logGrowth;

    static std::optional<CoreScenario> fromJson(const Json &document, QString *why = nullptr);
    static std::optional<CoreScenario> fromText(const QByteArray &text, QString *why = nullptr);
    static std::optional<CoreScenario> fromFile(const QString &path, QString *why = nullptr);

    // The methods of the core channel.
    static const QStringList &knownMethods();
};
