#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>

using Json = nlohmann::ordered_json;

// The errors of the transport and of reading answers. Their text form begins
// with the kind ("SocketException: ...", "TimeoutException: ...",
// "FormatException: ...", "TypeError: ...") because user messages are chosen
// from that text (see describeError).
class ClientError : public std::runtime_error
{
public:
    enum class Kind { Socket, Timeout, Format, Type, Other };

    ClientError(Kind kind, const QString &message);

    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    QString toString() const;
    static QString kindName(Kind kind);

private:
    Kind m_kind;
    QString m_message;
};

namespace JsonText {

inline constexpr int DefaultMaxDepth = 128;

// Parses a document. Absent for text that is not JSON, and for a document
// nested deeper than `maxDepth` (refused before it is built).
std::optional<Json> parse(const QByteArray &text, int maxDepth = DefaultMaxDepth);

QString toQString(const Json &value); // compact dump
QByteArray toBytes(const Json &value);

} // namespace JsonText

// Readers for members of an object: absent or null gives the fallback, a value
// of another type throws ClientError(Type).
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
