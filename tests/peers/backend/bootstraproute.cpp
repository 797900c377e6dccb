/*
 * Answers one POST that bundles several calls. Each section name is looked up among the calls of
 * ApiClient::cacheSections(), the matching call is run through the peer's own routes, and its
 * status and body are collected under that name. Names that match no call are left out.
 */
#include "bootstraproute.h"

#include "apiclient.h"
#include "backendpeer.h"

namespace {

PeerResponse bootstrapAnswer(BackendPeer &peer, const PeerRequest &request)
{
    const std::optional<Json> body = JsonText::parse(request.body);
    if (!body || !body->is_object() || !body->contains("sections") || !(*body)["sections"].is_array())
        return PeerResponse::envelope(400, QStringLiteral("sections required"), nullptr, 400);
    Json sections = Json::object();
    for (const Json &name : (*body)["sections"]) {
        if (!name.is_string())
            continue;
        const QString section = QString::fromStdString(name.get<std::string>());
        for (const auto &[key, known] : ApiClient::cacheSections()) {
            if (known != section)
                continue;
            // The copy keeps the rest of the outer request, so only method, path and body change:
            // a key "GET /items" becomes method GET and path "/v1/items". A POST gets the outer
            // "product" member for the section of that name, otherwise an empty object.
            PeerRequest inner = request;
            inner.method = key.section(QLatin1Char(' '), 0, 0);
            inner.path = QStringLiteral("/v1") + key.section(QLatin1Char(' '), 1);
            inner.body = inner.method == QLatin1String("POST")
                             ? JsonText::toBytes(body->contains("product") && section == QLatin1String("product")
                                                     ? (*body)["product"]
                                                     : Json::object())
                             : QByteArray();
            const PeerResponse answer = peer.answerAsRouted(inner).value_or(
                PeerResponse::envelope(404, QStringLiteral("Not Found"), nullptr, 404));
            if (answer.action != PeerResponse::Action::Answer)
                break; // a route that hangs or drops has no section
            // A body that is not JSON goes out as null beside its status.
            const std::optional<Json> sectionBody = JsonText::parse(answer.body);
            sections[section.toStdString()] = Json{{"status", answer.status}, {"body", sectionBody.value_or(Json())}};
            break;
        }
    }
    return PeerResponse::envelope(0, QStringLiteral("ok"), Json{{"sections", sections}});
}

} // namespace

void installBootstrapRoutes(BackendPeer &peer)
{
    // The handler holds the peer by reference and is stored in its routes, so it relies on the
    // peer outliving each call.
    peer.route(QStringLiteral("POST"), QStringLiteral("/bootstrap"),
               [&peer](const PeerRequest &request) { return bootstrapAnswer(peer, request); });
}
