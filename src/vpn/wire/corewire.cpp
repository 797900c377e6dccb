/*
 * Builds, encodes and validates the messages of the core channel. An outgoing message comes from
 * one of the factory functions, becomes an object in toJson() and leaves encode() as a length
 * header plus body. An incoming body passes parseBody() first and Message::fromJson() second,
 * which demands the members its kind needs. Refusals there come back as an absent value, with the
 * reason in `why` if the caller passed one. toJson() and fromJson() spell the member names
 * separately, so a change to one needs the same change in the other.
 */
#include "corewire.h"

#include "jsonguard.h"

#include <QtEndian>

namespace CoreWire {

namespace {

void setWhy(QString *why, const QString &text)
{
    if (why)
        *why = text;
}

std::string toStd(const QString &s)
{
    return s.toStdString();
}

QString fromStd(const std::string &s)
{
    return QString::fromStdString(s);
}

// The non-negative integer member "id", or absent.
std::optional<std::uint64_t> readId(const Json &object)
{
    const auto it = object.find("id");
    // The parser stores 7 as unsigned, but -1 as signed and 7.0 as a float, so those two count as
    // absent, as does the text "7". A Json built in code from a signed int is not unsigned either;
    // use an unsigned type for ids.
    if (it == object.end() || !it->is_number_unsigned())
        return std::nullopt;
    return it->get<std::uint64_t>();
}

// A text member; absent when missing or of another type.
std::optional<QString> readText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return fromStd(it->get_ref<const std::string &>());
}

// Moves a member out of the object (a wide configuration is not copied).
Json takeMember(Json &object, const char *key)
{
    const auto it = object.find(key);
    // A missing member and an explicit null both come out as null. The key itself stays in the
    // object with a moved-from value, so take each member once.
    return it == object.end() ? Json() : std::move(*it);
}

// "code" (a text) and the optional "message" of an error.
bool readErrorMembers(Json &object, Message *m, QString *why)
{
    const auto code = readText(object, "code");
    if (!code) {
        setWhy(why, QStringLiteral("an error needs a \"code\""));
        return false;
    }
    // Written before "message" is checked, so on false `*m` may be half filled; fromJson() then
    // drops the whole message. An empty code is accepted, since only a missing or non-text one is
    // refused.
    m->code = *code;
    const Json message = takeMember(object, "message");
    // Missing or null means an empty message; a number or an object is refused rather than turned
    // into text.
    if (!message.is_null() && !message.is_string()) {
        setWhy(why, QStringLiteral("\"message\" must be a text"));
        return false;
    }
    m->message = message.is_string() ? fromStd(message.get<std::string>()) : QString();
    return true;
}

} // namespace

Message Message::call(std::uint64_t id, const QString &channel, const QString &method, Json args)
{
    Message m;
    m.kind = Kind::Call;
    m.id = id;
    m.channel = channel;
    m.method = method;
    // Keeps the rule that a call's args are an object: null, an array or a text is replaced by {}
    // without an error.
    m.args = args.is_object() ? std::move(args) : Json::object();
    return m;
}

Message Message::result(std::uint64_t id, Json value)
{
    Message m;
    m.kind = Kind::Result;
    m.id = id;
    m.value = std::move(value);
    return m;
}

Message Message::error(std::uint64_t id, const QString &code, const QString &message)
{
    Message m;
    m.kind = Kind::Error;
    m.id = id;
    m.code = code;
    m.message = message;
    return m;
}

Message Message::event(const QString &channel, Json value)
{
    Message m;
    m.kind = Kind::Event;
    m.channel = channel;
    m.value = std::move(value);
    return m;
}

Message Message::statusEvent(const QString &status)
{
    Json value = Json::object();
    value["type"] = StatusEventType;
    // The text goes out as given, without a check against the statuses TunnelStatus knows.
    value["data"] = toStd(status);
    return event(QString::fromLatin1(StatusChannel), std::move(value));
}

Message Message::streamError(const QString &channel, const QString &code, const QString &message)
{
    Message m;
    m.kind = Kind::StreamError;
    m.channel = channel;
    m.code = code;
    m.message = message;
    return m;
}

Message Message::streamEnd(const QString &channel)
{
    Message m;
    m.kind = Kind::StreamEnd;
    m.channel = channel;
    return m;
}

QString Message::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Call:
        return QStringLiteral("call");
    case Kind::Result:
        return QStringLiteral("result");
    case Kind::Error:
        return QStringLiteral("error");
    case Kind::Event:
        return QStringLiteral("event");
    case Kind::StreamError:
        return QStringLiteral("stream_error");
    case Kind::StreamEnd:
        return QStringLiteral("stream_end");
    }
    // Reached only for a value outside the enumerators. The switch has no default, so compilers
    // that warn about unhandled enumerators can point at a newly added kind; its text must then
    // also join the comparisons in fromJson().
    return {};
}

Json Message::toJson() const
{
    // Writes just the members that belong to the kind: an id set on an event, for example, never
    // reaches the wire. The object is built from copies, so the message can be encoded again.
    Json j = Json::object();
    j["kind"] = toStd(kindName(kind));
    switch (kind) {
    case Kind::Call:
        j["id"] = id;
        j["channel"] = toStd(channel);
        j["method"] = toStd(method);
        // call() ensures an object already, but the field is public and may have been set to
        // something else. An array sent here would make the receiving fromJson() refuse the
        // message.
        j["args"] = args.is_object() ? args : Json::object();
        break;
    case Kind::Result:
        j["id"] = id;
        j["value"] = value;
        break;
    case Kind::Error:
        j["id"] = id;
        j["code"] = toStd(code);
        j["message"] = toStd(message);
        break;
    case Kind::Event:
        j["channel"] = toStd(channel);
        j["value"] = value;
        break;
    case Kind::StreamError:
        j["channel"] = toStd(channel);
        j["code"] = toStd(code);
        j["message"] = toStd(message);
        break;
    case Kind::StreamEnd:
        j["channel"] = toStd(channel);
        break;
    }
    return j;
}

std::optional<Message> Message::fromJson(Json object, QString *why)
{
    // The object is taken by value so that "args" and "value" can be moved out of it. Members that
    // the kind does not use are ignored.
    if (!object.is_object()) {
        setWhy(why, QStringLiteral("a message must be an object"));
        return std::nullopt;
    }
    const std::optional<QString> kindText = readText(object, "kind");
    if (!kindText) {
        setWhy(why, QStringLiteral("no \"kind\""));
        return std::nullopt;
    }
    Message m;
    if (*kindText == QLatin1String("call"))
        m.kind = Kind::Call;
    else if (*kindText == QLatin1String("result"))
        m.kind = Kind::Result;
    else if (*kindText == QLatin1String("error"))
        m.kind = Kind::Error;
    else if (*kindText == QLatin1String("event"))
        m.kind = Kind::Event;
    else if (*kindText == QLatin1String("stream_error"))
        m.kind = Kind::StreamError;
    else if (*kindText == QLatin1String("stream_end"))
        m.kind = Kind::StreamEnd;
    else {
        setWhy(why, QStringLiteral("unknown kind \"%1\"").arg(*kindText));
        return std::nullopt;
    }

    // These three kinds are tied together by the id: an answer carries the id of its call. Stream
    // kinds are addressed by channel alone, so an id in them is not looked at.
    if (m.kind == Kind::Call || m.kind == Kind::Result || m.kind == Kind::Error) {
        const auto id = readId(object);
        if (!id) {
            setWhy(why, QStringLiteral("a %1 needs a non-negative integer \"id\"").arg(*kindText));
            return std::nullopt;
        }
        m.id = *id;
    }

    switch (m.kind) {
    case Kind::Call: {
        const auto channel = readText(object, "channel");
        const auto method = readText(object, "method");
        // An empty channel or method is treated like a missing one.
        if (!channel || channel->isEmpty() || !method || method->isEmpty()) {
            setWhy(why, QStringLiteral("a call needs a \"channel\" and a \"method\""));
            return std::nullopt;
        }
        m.channel = *channel;
        m.method = *method;
        Json args = takeMember(object, "args");
        // Both a missing "args" and a null one become {}, so a call without arguments may leave
        // the member out. An array or a text still fails the next check.
        if (args.is_null())
            args = Json::object();
        if (!args.is_object()) {
            setWhy(why, QStringLiteral("\"args\" must be an object"));
            return std::nullopt;
        }
        m.args = std::move(args);
        break;
    }
    case Kind::Result:
        // {"kind":"result","id":7} is valid and gives a null value, the same as an explicit null.
        m.value = takeMember(object, "value");
        break;
    case Kind::Error:
        if (!readErrorMembers(object, &m, why))
            return std::nullopt;
        break;
    case Kind::Event:
    case Kind::StreamError:
    case Kind::StreamEnd: {
        const auto channel = readText(object, "channel");
        if (!channel || channel->isEmpty()) {
            setWhy(why, QStringLiteral("a %1 needs a \"channel\"").arg(*kindText));
            return std::nullopt;
        }
        // The channel is all a stream end needs. An event may lack its value, which is then null,
        // while a stream error must bring a "code".
        m.channel = *channel;
        if (m.kind == Kind::Event)
            m.value = takeMember(object, "value");
        else if (m.kind == Kind::StreamError && !readErrorMembers(object, &m, why))
            return std::nullopt;
        break;
    }
    }
    return m;
}

std::optional<Json> parseBody(QByteArrayView body, QString *why)
{
    // The guard counts the depth before parsing: the parser would otherwise
    // build every level before the document could be refused.
    bool tooDeep = false;
    std::optional<Json> parsed = JsonGuard::parse(body, MaxDepth, &tooDeep);
    // Tested before `parsed`, so that a body refused for its depth gets that reason and not "not
    // JSON".
    if (tooDeep) {
        setWhy(why, QStringLiteral("nested deeper than %1 levels").arg(MaxDepth));
        return std::nullopt;
    }
    if (!parsed) {
        setWhy(why, QStringLiteral("not JSON"));
        return std::nullopt;
    }
    Json value = std::move(*parsed);
    // Valid JSON such as 42 or [] stops here. fromJson() repeats the test because it can be called
    // without this function.
    if (!value.is_object()) {
        setWhy(why, QStringLiteral("not a JSON object"));
        return std::nullopt;
    }
    return value;
}

QByteArray encode(const Message &message)
{
    // Compact output (indent -1) with non-ASCII characters left as UTF-8. The `replace` handler
    // matters: with the default one, dump() throws on invalid UTF-8.
    const std::string body = message.toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
    // Counts encoded bytes, not characters. A body of exactly 8388608 bytes still passes. An empty
    // return cannot be mistaken for a frame, which has at least its header, so callers must test
    // for it before writing. The limit also keeps the cast to 32 bits below lossless.
    if (body.size() > static_cast<std::size_t>(MaxFrameBytes))
        return {};
    QByteArray frame(HeaderBytes, Qt::Uninitialized);
    // Fills the whole uninitialized header, which works because HeaderBytes equals the size of a
    // quint32. A body of 300 bytes gives 00 00 01 2C.
    qToBigEndian(static_cast<quint32>(body.size()), frame.data());
    frame.append(body.data(), static_cast<qsizetype>(body.size()));
    return frame;
}

} // namespace CoreWire
