#pragma once

#include "json.h"
#include "peerrequest.h"
#include "peerresponse.h"

#include <QString>

#include <optional>

// The small pieces the in-memory routes answer with and read requests by.
namespace PeerAnswers {

// Code 0 with `data`.
PeerResponse ok(const Json &data = Json::object(), const QString &message = QStringLiteral("ok"));
// A refusal: the envelope's code doubles as the HTTP status where it is one.
PeerResponse refusal(qint64 code, const QString &message);
// 401 "Unauthorized": no session behind the request's token.
PeerResponse unauthorized();
// The request's body as an object; an empty one for anything else.
Json bodyOf(const PeerRequest &request);
// A member that is a string, or none.
std::optional<QString> text(const Json &body, const char *key);
// A member that is a string and not empty, or none.
std::optional<QString> givenText(const Json &body, const char *key);
// A member that is an integer, or none.
std::optional<qint64> integer(const Json &body, const char *key);
// The clock's time as the backend writes it: UTC with "Z" and milliseconds.
std::string nowText();
// The clock's time as the ticket messages carry it: no zone, nine fraction
// digits.
std::string nowWithoutZone();
// The path segment `index` of the request (after the "/v1" base),
// percent-decoded; empty when there is none.
QString segment(const PeerRequest &request, int index);

} // namespace PeerAnswers
