#pragma once

#include "clienterror.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

using Json = nlohmann::ordered_json;

namespace JsonText {

inline constexpr int DefaultMaxDepth = 128;

// Parses a document. Absent for text that is not JSON, and for a document
// nested deeper than `maxDepth` (refused before it is built).
std::optional<Json> parse(const QByteArray &text, int maxDepth = DefaultMaxDepth);

QString toQString(const Json &value); // compact dump
QByteArray toBytes(const Json &value);

} // namespace JsonText

// Readers for members of an object: absent or null gives the fallback, a value
// of another type throws ClientError(Type), and so does a number the reader's
// type cannot hold (an integer past the 64-bit signed range never wraps).
namespace JsonRead {

QString typeName(const Json &value);

// A member of an object as it is (null included), or nullptr; also nullptr
// for a value that is no object. Keys are compared in place.
const Json *find(const Json &object, std::string_view key);
// A member that is present and not null, or nullptr.
const Json *member(const Json &object, std::string_view key);
// The text of a string value, viewed in place; empty for other values and
// for none.
std::string_view textView(const Json *value);

// ---- strict readers ----
std::optional<QString> optString(const Json &object, const char *key);
QString string(const Json &object, const char *key, const QString &fallback = QString());
std::optional<bool> optBool(const Json &object, const char *key);
std::optional<double> optNumber(const Json &object, const char *key);
std::optional<qint64> optInteger(const Json &object, const char *key);
// The value must be an object (a TypeError otherwise).
const Json &requireObject(const Json &value, const QString &what);

// ---- lenient readers: any JSON type is taken in its text form ----

// A string as it is, a number as written (12, 1.5, 30.0), true or false,
// "null", other values as compact JSON.
QString textForm(const Json &value);
std::optional<QString> optText(const Json &object, const char *key);
QString text(const Json &object, const char *key, const QString &fallback = QString());
// Any number, its fraction dropped. A number outside the 64-bit range and a
// value that is no number are type errors.
std::optional<qint64> optWholeNumber(const Json &object, const char *key);
// Must be an object when present; nullptr when missing.
const Json *optObject(const Json &object, const char *key);
// A list whose elements are taken in their text form; any other value gives
// an empty list.
QStringList textList(const Json &object, const char *key);

// ---- forgiving readers: a member of another type reads as absent, never a
// throw (state that screens show: a surprising answer shows as empty) ----

// A string member; none for any other type.
std::optional<QString> stringIfString(const Json &object, const char *key);
// Whether the member is the boolean true.
bool isTrue(const Json &object, const char *key);
// A number member, its fraction dropped; 0 for any other type.
qint64 wholeOrZero(const Json &object, const char *key);

} // namespace JsonRead
