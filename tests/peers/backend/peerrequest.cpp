/*
 * Finds headers and route keys in a received request and writes the request out as JSON in two
 * forms. toJson() copies the fields as they came, while toRecordJson() passes header values, query
 * and body through Redaction first. The recorded body is handled by what it turns out to be:
 * empty, an object on a private route, other JSON, or text that does not parse.
 */
#include "peerrequest.h"

#include "peerpaths.h"
#include "redaction.h"

namespace peerrequest_detail {

// Routes whose body is private as a whole: bank details carry no tell-tale
// member names, so every member is summed up.
bool bodyIsPrivate(const QString &routeKey)
{
    // The key comes from routeKey(), so the path is written here without the base.
    return routeKey == u"PUT /wallet";
}

} // namespace peerrequest_detail

// When a header is repeated, the first one wins.
QString PeerRequest::header(const QString &name) const
{
    for (const auto &[k, v] : headers) {
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return QString();
}

QString PeerRequest::routeKey() const
{
    return method + QLatin1Char(' ') + PeerPaths::stripBase(path);
}

Json PeerRequest::toJson() const
{
    Json h = Json::object();
    // The object holds one value per name, so of headers repeated in the same spelling the last
    // one stays.
    for (const auto &[k, v] : headers)
        h[k.toStdString()] = v.toStdString();
    Json out = Json::object();
    out["method"] = method.toStdString();
    out["host"] = host.toStdString();
    out["path"] = path.toStdString();
    out["query"] = query.toStdString();
    out["headers"] = h;
    out["body"] = QString::fromUtf8(body).toStdString();
    out["connection"] = connection;
    return out;
}

Json PeerRequest::toRecordJson() const
{
    Json h = Json::object();
    for (const auto &[k, v] : headers)
        h[k.toStdString()] = Redaction::isSecretName(k) ? Redaction::summary(v) : Json(v.toStdString());
    Json out = Json::object();
    out["method"] = method.toStdString();
    out["host"] = host.toStdString();
    out["path"] = path.toStdString();
    out["query"] = Redaction::redactQuery(query).toStdString();
    out["headers"] = h;
    if (body.isEmpty()) {
        out["body"] = "";
    } else if (const std::optional<Json> json = JsonText::parse(body);
               json && json->is_object() && peerrequest_detail::bodyIsPrivate(routeKey())) {
        Json summed = Json::object();
        // Member names stay readable and only the values are summed up.
        for (auto it = json->begin(); it != json->end(); ++it)
            summed[it.key()] = Redaction::summary(it.value());
        out["body"] = JsonText::toQString(summed).toStdString();
    } else if (const std::optional<Json> json = JsonText::parse(body)) {
        const Json redacted = Redaction::redact(*json);
        // A body that redaction leaves unchanged is kept as received, with its own spacing;
        // otherwise the redacted JSON is serialised afresh.
        out["body"] = redacted == *json ? QString::fromUtf8(body).toStdString() : JsonText::toQString(redacted).toStdString();
    } else {
        // Not JSON: nothing tells what it holds.
        out["body"] = Redaction::summary(Json(body.toStdString()));
    }
    out["connection"] = connection;
    return out;
}
