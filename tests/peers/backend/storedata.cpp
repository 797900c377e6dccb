/*
 * Sells the catalogue's products over one route and remembers each verification text it hands out,
 * so that issued() can later tell whether a text came from here. The constructor ties purchase()
 * to the store's host, and setCancelling() decides whether a known product is sold.
 */
#include "storedata.h"

#include "backenddata.h"
#include "backendpeer.h"
#include "json.h"
#include "peerrequest.h"
#include "peerresponse.h"
#include "testhosts.h"

namespace {

PeerResponse storeAnswer(int status, const Json &body)
{
    PeerResponse r;
    r.status = status;
    r.body = QByteArray::fromStdString(body.dump());
    return r;
}

} // namespace

StoreData::StoreData(BackendData &data, BackendPeer *peer)
    : QObject(&data)
    , m_data(data)
{
    peer->route(TestHosts::storeHost(), QStringLiteral("POST"), QStringLiteral("/v1/purchases"),
                [this](const PeerRequest &r) { return purchase(r); });
}

PeerResponse StoreData::purchase(const PeerRequest &request)
{
    const std::optional<Json> body = JsonText::parse(request.body);
    const std::string productId = body && body->is_object() && body->contains("product_id")
                                          && (*body)["product_id"].is_string()
                                      ? (*body)["product_id"].get<std::string>()
                                      : std::string();
    bool sold = false;
    // The empty id stands for a missing or malformed body and must not match, because a product
    // without an "apple_sku" also reads as empty here.
    for (const Json &product : m_data.productData().value("products", Json::array())) {
        if (!productId.empty() && product.value("apple_sku", std::string()) == productId)
            sold = true;
    }
    if (!sold)
        return storeAnswer(404, Json{{"error", "unknown product"}});
    if (m_cancelling)
        return storeAnswer(402, Json{{"error", "cancelled"}});
    // Only a completed sale moves the counter. It starts at 1, so after two sales it is 3 and
    // purchases() gives 2.
    const QString verification = QStringLiteral("store-receipt-SECRET-%1").arg(m_next++);
    m_issued.insert(verification);
    return storeAnswer(200, Json{{"verification", verification.toStdString()}, {"product_id", productId}});
}

#include "moc_storedata.cpp"
