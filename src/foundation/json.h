#pragma once

#include "clienterror.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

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
std::optional<QString> optString(const Json &object, const char *key);
QString string(const Json &object, const char *key, const QString &fallback = QString());
std::optional<bool> optBool(const Json &object, const char *key);
std::optional<double> optNumber(const Json &object, const char *key);
std::optional<qint64> optInteger(const Json &object, const char *key);
// The value must be an object (a TypeError otherwise).
const Json &requireObject(const Json &value, const QString &what);

} // namespace JsonRead
