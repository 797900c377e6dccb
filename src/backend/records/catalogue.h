#pragma once

#include "json.h"
#include "utctime.h"

#include <QList>
#include <QString>

#include <optional>

// Records of the public catalogue (products, servers, legal documents) and
// the small request bodies of the bonus and order resources.

// Body of POST "/bonus".
struct ClaimBonusRequest
{
    QString name;

    Json toJson() const;
};

// Body of POST "/order".
struct CreateOrderRequest
{
    QString productId;
    qint64 amount = 1; // units ordered

    Json toJson() const;
};

// The user agreement and privacy policy (GET "/public/legal").
struct LegalDocument
{
    std::optional<Json> id; // whatever the server sent
    QString hash;
    QString userAgreement;
    QString privacyPolicy;
    UtcTime createdAt; // now when the answer has none
    UtcTime updatedAt;

    static LegalDocument fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const LegalDocument &) const = default;
};

// One plan of the catalogue. Prices are integer cents.
struct Product
{
    QString id;
    QString name;
    qint64 price = 0;
    std::optional<qint64> originalPrice;
    std::optional<QString> appleSku;
    double period = 0; // days
    QString status = QStringLiteral("active");
    UtcTime createdAt; // now when the answer has none
    UtcTime updatedAt;

    static Product fromJson(const Json &json);
    // "original_price" is always written (null when none); "apple_sku" only
    // when present and not empty.
    Json toJson() const;

    bool operator==(const Product &) const = default;
};

// The data of POST "/public/product": a bare list, or an object with the
// list under "products" (else "data"); anything else is an empty list.
struct ProductList
{
    QList<Product> products;

    static ProductList fromJson(const Json &data);
};

// One VPN server row (GET "/public/server").
struct Server
{
    qint64 id = 0;
    QString zone;
    QString addr;
    QString city;
    QString country;
    QString status = QStringLiteral("active");
    bool premium = false;
    UtcTime createdAt; // now when the answer has none
    UtcTime updatedAt;

    static Server fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const Server &) const = default;
};
