#pragma once

#include "json.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The backend's answer envelope: {"code", "message", "data"}. Code 0 means
// success; other codes are the server's, or the transport's own (401, 408, -1,
// 500). Success is decided by the code alone, never by the HTTP status.
template<typename T = Json>
class ApiResponse
{
public:
    using Converter = std::function<T(const Json &)>;
    using Writer = std::function<Json(const T &)>;

    qint64 code = 0;
    QString message;
    std::optional<T> data;

    ApiResponse() = default;
    ApiResponse(qint64 c, QString m, std::optional<T> d = std::nullopt)
        : code(c), message(std::move(m)), data(std::move(d))
    {
    }

    bool isSuccess() const { return code == 0; }
    bool isRateLimited() const
    {
        return code == 429 || message.toLower().contains(QLatin1String("rate limit"));
    }
    bool isUnauthorized() const { return code == 401; }

    // Reads a decoded body. Missing or null code reads as 0, missing or null
    // message as ""; null data stays absent and never reaches the converter.
    // The converter reads the data of a success only: a failure keeps the
    // server's code and message and carries no converted data (without a
    // converter the data stays as it came). A code that is no integer, a
    // message that is no text, a body that is no object or a failing
    // converter throw ClientError.
    static ApiResponse fromJson(const Json &body, const Converter &convert = {})
    {
        JsonRead::requireObject(body, QStringLiteral("answer envelope"));
        ApiResponse r;
        r.code = JsonRead::optInteger(body, "code").value_or(0);
        r.message = JsonRead::string(body, "message");
        if (const Json *it = JsonRead::member(body, "data")) {
            if constexpr (std::is_same_v<T, Json>) {
                if (!convert)
                    r.data = *it;
            } else if (!convert && r.code == 0) {
                throw ClientError(ClientError::Kind::Type, QStringLiteral("no converter for the data member"));
            }
            if (convert && r.code == 0)
                r.data = convert(*it);
        }
        return r;
    }

    Json toJson(const Writer &write = {}) const
    {
        Json out = Json::object();
        out["code"] = code;
        out["message"] = message.toStdString();
        if (!data)
            out["data"] = nullptr;
        else if (write)
            out["data"] = write(*data);
        else if constexpr (std::is_same_v<T, Json>)
            out["data"] = *data;
        else
            out["data"] = data->toJson();
        return out;
    }

    // For logs: the code and message, and only the kind of the data, which
    // may hold tokens and configurations.
    QString toString() const
    {
        QString d = QStringLiteral("null");
        if (data) {
            // Only the kind of raw data, and a record's own text form, which
            // leaves out what must not reach a log (a session token).
            if constexpr (std::is_same_v<T, Json>)
                d = data->is_object() ? QStringLiteral("<object>")
                    : data->is_array() ? QStringLiteral("<array>")
                                       : QStringLiteral("<%1>").arg(JsonRead::typeName(*data));
            else if constexpr (requires(const T &t) { t.toString(); })
                d = data->toString();
            else
                d = QStringLiteral("<data>");
        }
        return QStringLiteral("ApiResponse(code: %1, message: %2, data: %3)").arg(code).arg(message, d);
    }
};

// The converter of list answers. `data` may be an object whose member `key`
// is an array, or an array itself (the bonus list uses the key ""); each
// element must be an object and goes through `read`, in order. Anything else
// is an empty list.
template<typename T>
std::function<QList<T>(const Json &)> parseListResponse(const QString &key, std::function<T(const Json &)> read)
{
    return [key = key.toStdString(), read = std::move(read)](const Json &data) {
        const Json *items = nullptr;
        if (data.is_array()) {
            items = &data;
        } else if (data.is_object()) {
            const Json *it = JsonRead::find(data, key);
            if (it && it->is_array())
                items = it;
        }
        QList<T> out;
        if (!items)
            return out;
        out.reserve(static_cast<qsizetype>(items->size()));
        for (const Json &item : *items)
            out.append(read(JsonRead::requireObject(item, QStringLiteral("list element"))));
        return out;
    };
}

// Converter of object answers: `data` must be an object, handed to `read`.
template<typename T>
std::function<T(const Json &)> objectConverter(std::function<T(const Json &)> read)
{
    return [read = std::move(read)](const Json &data) {
        return read(JsonRead::requireObject(data, QStringLiteral("data")));
    };
}

// Converter of answers passed on as a JSON object: `data` must be one, and is
// handed on as it came.
inline Json objectData(const Json &data)
{
    return JsonRead::requireObject(data, QStringLiteral("data"));
}
