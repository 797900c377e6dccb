/*
 * Turns scenario JSON into a set of optional changes and lays those changes over a route's answer.
 * Reading and applying are separate steps: fromJson and stepFromJson refuse bad input early, and
 * applyTo later writes only the fields that are set. In both, the order of the blocks decides
 * which member wins when several touch the same thing.
 */
#include "peerfault.h"

#include "scenariojson.h"

namespace {

// The chunk size of "chunked": true.
constexpr int kDefaultChunkBytes = 1024;

} // namespace

PeerFault PeerFault::ofStatus(int status)
{
    PeerFault f;
    f.status = status;
    return f;
}

PeerFault PeerFault::reset()
{
    PeerFault f;
    // Zero is a set value here: applyTo asks whether the field is present, so this drops the
    // connection without a delay.
    f.resetAfterMs = 0;
    return f;
}

PeerFault PeerFault::hanging()
{
    PeerFault f;
    f.hang = true;
    return f;
}

PeerFault PeerFault::fromJson(const Json &json)
{
    JsonRead::requireObject(json, QStringLiteral("an answer"));
    // Refuses a misspelt member instead of ignoring it. A new member must be added to this list as
    // well as read below.
    ScenarioJson::onlyMembers(json,
                {"status", "body", "raw_body", "json", "content_type", "headers", "location", "code", "message", "data",
                 "delay_ms", "hang", "reset", "reset_after_ms", "drip", "chunked", "truncate_at", "stall_at", "close",
                 "raw_head", "times"},
                QStringLiteral("answer"));
    PeerFault f;
    // A negative result leaves the field unset, so the route's own delay stays. The other counts
    // below are read the same way.
    if (const int v = ScenarioJson::readCount(json, "delay_ms", 0); v >= 0)
        f.delayMs = v;
    f.hang = JsonRead::optBool(json, "hang").value_or(false);
    if (JsonRead::optBool(json, "reset").value_or(false))
        f.resetAfterMs = 0;
    // Read after "reset", so an explicit time replaces the 0 which that member sets.
    if (const int v = ScenarioJson::readCount(json, "reset_after_ms", 0); v >= 0)
        f.resetAfterMs = v;
    if (const int v = ScenarioJson::readCount(json, "status", 100); v >= 0) {
        if (v > 999)
            ScenarioJson::refuse(QStringLiteral("\"status\" is out of range"));
        f.status = v;
    }
    // "raw_body", "body" and "json" all fill the same field; the last one present in this order
    // wins.
    if (const auto v = JsonRead::optString(json, "raw_body"))
        f.rawBody = v->toUtf8();
    if (const auto v = JsonRead::optString(json, "body"))
        f.rawBody = v->toUtf8();
    if (const auto v = JsonRead::optString(json, "raw_head"))
        f.rawHead = v->toUtf8();
    if (json.contains("json")) {
        f.rawBody = JsonText::toBytes(json.at("json"));
        // Set before "content_type" is read, so a scenario can still label the JSON as something
        // else.
        f.contentType = "application/json";
    }
    if (const auto v = JsonRead::optString(json, "content_type"))
        f.contentType = v->toUtf8();
    if (json.contains("headers")) {
        const Json &headers = JsonRead::requireObject(json.at("headers"), QStringLiteral("\"headers\""));
        for (auto it = headers.begin(); it != headers.end(); ++it) {
            if (!it.value().is_string())
                ScenarioJson::refuse(QStringLiteral("headers: \"%1\" must be a text").arg(QString::fromStdString(it.key())));
            f.headers.append({QByteArray::fromStdString(it.key()), QByteArray::fromStdString(it.value().get<std::string>())});
        }
    }
    if (const auto v = JsonRead::optString(json, "location")) {
        f.headers.append({"Location", v->toUtf8()});
        // A location alone makes the answer a 302; a status given beside it, such as 307, is kept.
        if (!f.status)
            f.status = 302;
    }
    f.code = JsonRead::optInteger(json, "code");
    f.message = JsonRead::optString(json, "message");
    if (json.contains("data"))
        f.data = json.at("data");
    if (json.contains("drip")) {
        const Json &drip = JsonRead::requireObject(json.at("drip"), QStringLiteral("\"drip\""));
        ScenarioJson::onlyMembers(drip, {"bytes", "every_ms"}, QStringLiteral("drip"));
        PeerDrip d;
        if (const int v = ScenarioJson::readCount(drip, "bytes", 1); v >= 0)
            d.bytes = v;
        if (const int v = ScenarioJson::readCount(drip, "every_ms", 0); v >= 0)
            d.every = std::chrono::milliseconds(v);
        f.drip = d;
    }
    if (json.contains("chunked")) {
        // True means chunks of 1024 bytes, false the same as leaving the member out, and a number
        // is the chunk size itself.
        if (json.at("chunked").is_boolean())
            f.chunkBytes = json.at("chunked").get<bool>() ? std::optional<int>(kDefaultChunkBytes) : std::nullopt;
        else
            f.chunkBytes = ScenarioJson::readCount(json, "chunked", 1);
    }
    if (const int v = ScenarioJson::readCount(json, "truncate_at", 0); v >= 0)
        f.truncateAt = v;
    if (const int v = ScenarioJson::readCount(json, "stall_at", 0); v >= 0)
        f.stallAt = v;
    f.close = JsonRead::optBool(json, "close").value_or(false);
    // The count is stored as read, negative included, because a negative `times` means no limit.
    f.times = ScenarioJson::readCount(json, "times", 0);
    return f;
}

PeerFault PeerFault::stepFromJson(const Json &json)
{
    // A step is told apart by its JSON type: a word, a status number, or else an answer object.
    // Other types end in fromJson, which refuses what is not an object.
    if (json.is_string()) {
        const std::string &word = json.get_ref<const std::string &>();
        if (word == "reset")
            return reset();
        if (word == "hang")
            return hanging();
        ScenarioJson::refuse(QStringLiteral("unknown step \"%1\"").arg(QString::fromStdString(word)));
    }
    if (json.is_number_integer()) {
        const auto status = json.get<qint64>();
        if (status < 100 || status > 999)
            ScenarioJson::refuse(QStringLiteral("step status %1 is out of range").arg(status));
        return ofStatus(static_cast<int>(status));
    }
    return fromJson(json);
}

void PeerFault::applyTo(PeerResponse &response) const
{
    // Edits the route's envelope in place, so members that are not named here survive: with only
    // `code` set, the route's message and data remain. A body that is not a JSON object is
    // replaced by a new one.
    if (code || message || data) {
        Json body = JsonText::parse(response.body).value_or(Json::object());
        if (!body.is_object())
            body = Json::object();
        if (code)
            body["code"] = *code;
        if (message)
            body["message"] = message->toStdString();
        if (data)
            body["data"] = *data;
        response.body = JsonText::toBytes(body);
        response.contentType = "application/json";
    }
    // Comes after the envelope edits and so discards them. The plain text type is a default that
    // the content type below may replace.
    if (rawBody) {
        response.body = *rawBody;
        response.contentType = "text/plain";
    }
    if (contentType)
        response.contentType = *contentType;
    for (const auto &[name, value] : headers)
        response.withHeader(name, value);
    if (status)
        response.status = *status;
    if (delayMs)
        response.delay = std::chrono::milliseconds(*delayMs);
    // Reset shares the response's delay field: with a delay of 200 and a reset after 50, the
    // connection drops after 50 milliseconds.
    if (resetAfterMs) {
        response.action = PeerResponse::Action::Reset;
        response.delay = std::chrono::milliseconds(*resetAfterMs);
    }
    // Checked after the reset, so a fault that sets both hangs.
    if (hang)
        response.action = PeerResponse::Action::Hang;
    if (drip)
        response.drip = drip;
    if (chunkBytes)
        response.chunkBytes = chunkBytes;
    // Truncating and stalling share one cut position and differ in what follows it. If both are
    // set, the stall wins. Position 0 counts as set and cuts before the first body byte.
    if (truncateAt) {
        response.cutAt = truncateAt;
        response.stallAfterCut = false;
    }
    if (stallAt) {
        response.cutAt = stallAt;
        response.stallAfterCut = true;
    }
    // Can only switch closing on; a route that closes by itself is not changed by a false here.
    if (close)
        response.close = true;
    if (rawHead)
        response.rawHead = rawHead;
}
