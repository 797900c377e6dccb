#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "json.h"

#include <cstdint>
#include <deque>
#include <optional>

// The wire between the client and the Korrin core: frames of a 4-byte
// big-endian length followed by that many bytes of UTF-8 JSON, each frame one
// message object:
//
//   {"kind":"call",  "id":7, "channel":"com.tessary.lumvaren/core", "method":"startKorrin", "args":{"config":"..."}}
//   {"kind":"result","id":7, "value":true}
//   {"kind":"error", "id":7, "code":"not_implemented", "message":"..."}
//   {"kind":"event", "channel":"com.tessary.lumvaren/status", "value":{"type":"status","data":"STARTED"}}
//   {"kind":"stream_error", "channel":"com.tessary.lumvaren/status", "code":"failed", "message":"..."}
//   {"kind":"stream_end", "channel":"com.tessary.lumvaren/status"}
//
// The client calls; the core answers every call with one result or one error
// carrying the call's id (a result's value may be null: "answered with
// nothing"). Status events flow to clients that called "listen" on the status
// channel, until they call "cancel" there or the core ends the stream. Besides
// events, the stream can carry errors (the subscription stays open) and its
// end (nothing more comes until the client listens again).
//
// Both ends treat a frame that is not a valid message (over the size limit,
// not JSON, nested too deep, not an object, missing or mistyped members) as a
// broken peer and drop the connection.
namespace CoreWire {

inline constexpr const char *CallChannel = "com.tessary.lumvaren/core";
inline constexpr const char *StatusChannel = "com.tessary.lumvaren/status";

// Methods of the status channel, and the event type that carries a status.
inline constexpr const char *ListenMethod = "listen";
inline constexpr const char *CancelMethod = "cancel";
inline constexpr const char *StatusEventType = "status";

// Error codes the core answers with. "not_implemented" is the one a caller
// can tell apart: nobody handles that channel or method.
inline constexpr const char *NotImplemented = "not_implemented";
inline constexpr const char *BadArguments = "bad_arguments";
inline constexpr const char *Failed = "failed";

// Frame body limit: a VPN configuration is far below it.
inline constexpr qsizetype MaxFrameBytes = 8 * 1024 * 1024;
inline constexpr int MaxDepth = 64;
inline constexpr int HeaderBytes = 4;

struct Message
{
    enum class Kind { Call, Result, Error, Event, StreamError, StreamEnd };

    Kind kind = Kind::Call;
    std::uint64_t id = 0;  // call, result, error
    QString channel;       // call, event, stream error, stream end
    QString method;        // call
    Json args = Json::object(); // call: always an object
    Json value;            // result, event (null when absent)
    QString code;          // error, stream error
    QString message;       // error, stream error

    static Message call(std::uint64_t id, const QString &channel, const QString &method,
                        Json args = Json::object());
    static Message result(std::uint64_t id, Json value);
    static Message error(std::uint64_t id, const QString &code, const QString &message);
    static Message event(const QString &channel, Json value);
    // The status event for a tunnel status text.
    static Message statusEvent(const QString &status);
    static Message streamError(const QString &channel, const QString &code, const QString &message);
    static Message streamEnd(const QString &channel);

    Json toJson() const;
    // Absent, with the reason in `why`, for an object that is not a message.
    static std::optional<Message> fromJson(Json object, QString *why = nullptr);

    static QString kindName(Kind kind);
};

// Parses one frame body. Absent, with the reason in `why`, for text that is
// not JSON, is nested deeper than MaxDepth (refused before anything is
// built), or is not an object.
std::optional<Json> parseBody(QByteArrayView body, QString *why = nullptr);

// The frame of a message. Empty when the encoded body would exceed
// MaxFrameBytes (the other end would refuse it). Text members that are not
// valid UTF-8 are written with replacement characters.
QByteArray encode(const Message &message);

} // namespace CoreWire
