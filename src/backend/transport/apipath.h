#pragma once

#include <QString>

#include <optional>

// Paths with a value from outside in them (an id, a serial, a code): the value
// becomes exactly one percent-encoded segment, so "a/b" or "?x" can never
// reach another path of the API.
namespace ApiPath {

// `value` as one path segment: every character but the unreserved ones
// (letters, digits, "-", ".", "_", "~") percent-encoded as UTF-8. Raises
// ClientError(Format) for "", "." and "..", which no encoding makes a
// segment of their own.
QString segment(const QString &value);

// prefix + "/" + segment(value); the prefix begins with "/" and has no
// trailing "/" ("/order", "/subscribe/status").
QString join(const QString &prefix, const QString &value);
// The same, or none where join raises.
std::optional<QString> tryJoin(const QString &prefix, const QString &value);

} // namespace ApiPath
