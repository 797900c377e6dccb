/*
 * Reads products, servers and legal documents from replies, writes them back as JSON, and builds
 * the bonus and order bodies. Missing members take defaults, while a value its reader does not
 * accept raises ClientError. For a product list, productItems first finds the array in either
 * reply shape, then ProductList::fromJson converts its elements in order; one faulty element fails
 * the whole list.
 */
#include "catalogue.h"

#include "recordjson.h"

using namespace RecordJson;

Json ClaimBonusRequest::toJson() const
{
    Json out = Json::object();
    out["name"] = utf8(name);
    return out;
}

Json CreateOrderRequest::toJson() const
{
    Json out = Json::object();
    out["product_id"] = utf8(productId);
    out["amount"] = amount;
    return out;
}

LegalDocument LegalDocument::fromJson(const Json &json)
{
    JsonRead::requireObject(json, QStringLiteral("LegalDocument"));
    LegalDocument d;
    // The id keeps its JSON type, so 7 stays a number and "7" a text when written back. A null id
    // counts as missing and leaves the optional empty.
    if (const Json *id = JsonRead::member(json, "id"))
        d.id = *id;
    d.hash = JsonRead::string(json, "hash");
    d.userAgreement = JsonRead::string(json, "user_agreement");
    d.privacyPolicy = JsonRead::string(json, "privacy_policy");
    d.createdAt = serverTime(json, "created_at");
    d.updatedAt = serverTime(json, "updated_at");
    return d;
}

Json LegalDocument::toJson() const
{
    Json out = Json::object();
    // Both arms are Json so that the conditional has one type; an absent id becomes an explicit
    // null.
    out["id"] = id ? *id : Json(nullptr);
    out["hash"] = utf8(hash);
    out["user_agreement"] = utf8(userAgreement);
    out["privacy_policy"] = utf8(privacyPolicy);
    out["created_at"] = timeValue(createdAt);
    out["updated_at"] = timeValue(updatedAt);
    return out;
}

Product Product::fromJson(const Json &json)
{
    JsonRead::requireObject(json, QStringLiteral("Product"));
    Product p;
    p.id = text(json, "id");
    p.name = JsonRead::string(json, "name");
    p.price = JsonRead::optInteger(json, "price").value_or(0);
    // The whole-number reader accepts a fraction and drops it: 1299.9 becomes 1299. A missing
    // value stays none, which is distinct from an original price of 0.
    p.originalPrice = optWholeNumber(json, "original_price");
    p.appleSku = optText(json, "apple_sku");
    p.period = JsonRead::optNumber(json, "period").value_or(0.0);
    p.status = JsonRead::string(json, "status", QStringLiteral("active"));
    p.createdAt = serverTime(json, "created_at");
    p.updatedAt = serverTime(json, "updated_at");
    return p;
}

Json Product::toJson() const
{
    Json out = Json::object();
    out["id"] = utf8(id);
    out["name"] = utf8(name);
    out["price"] = price;
    out["original_price"] = originalPrice ? Json(*originalPrice) : Json(nullptr);
    // Emptiness is tested as well, since reading keeps an empty "apple_sku" as a present value.
    if (appleSku && !appleSku->isEmpty())
        out["apple_sku"] = utf8(*appleSku);
    out["period"] = period;
    out["status"] = utf8(status);
    out["created_at"] = timeValue(createdAt);
    out["updated_at"] = timeValue(updatedAt);
    return out;
}

namespace {

// Finds the product array in either reply shape. The result points into data, so data must outlive
// its use; null means there is no list, which the caller turns into an empty result.
const Json *productItems(const Json &data)
{
    if (data.is_array())
        return &data;
    if (!data.is_object())
        return nullptr;
    // Read for its type only: the count is not kept.
    JsonRead::optInteger(data, "total");
    // The first key with a value decides. With "products" null the search goes on to "data", but
    // an object under "products" raises the type error even if "data" holds a list, and an empty
    // "products" array is returned without looking further.
    for (const char *key : {"products", "data"}) {
        const Json *it = JsonRead::member(data, key);
        if (!it)
            continue;
        if (!it->is_array())
            throw ClientError(ClientError::Kind::Type,
                              QStringLiteral("type '%1' is not a subtype of type 'List' (member \"%2\")")
                                  .arg(JsonRead::typeName(*it), QString::fromLatin1(key)));
        return it;
    }
    return nullptr;
}

} // namespace

ProductList ProductList::fromJson(const Json &data)
{
    ProductList list;
    const Json *items = productItems(data);
    if (!items)
        return list;
    list.products.reserve(static_cast<qsizetype>(items->size()));
    // The check here reports a non-object element as "product", before Product::fromJson makes its
    // own check under "Product".
    for (const Json &item : *items)
        list.products.append(Product::fromJson(JsonRead::requireObject(item, QStringLiteral("product"))));
    return list;
}

Server Server::fromJson(const Json &json)
{
    JsonRead::requireObject(json, QStringLiteral("Server"));
    Server s;
    s.id = JsonRead::optInteger(json, "id").value_or(0);
    s.zone = JsonRead::string(json, "zone");
    s.addr = JsonRead::string(json, "addr");
    s.city = JsonRead::string(json, "city");
    s.country = JsonRead::string(json, "country");
    s.status = JsonRead::string(json, "status", QStringLiteral("active"));
    // A missing flag is read as not premium; the record does not keep the difference, so toJson
    // then writes false.
    s.premium = JsonRead::optBool(json, "premium").value_or(false);
    s.createdAt = serverTime(json, "created_at");
    s.updatedAt = serverTime(json, "updated_at");
    return s;
}

Json Server::toJson() const
{
    Json out = Json::object();
    out["id"] = id;
    out["zone"] = utf8(zone);
    out["addr"] = utf8(addr);
    out["city"] = utf8(city);
    out["country"] = utf8(country);
    out["status"] = utf8(status);
    out["premium"] = premium;
    out["created_at"] = timeValue(createdAt);
    out["updated_at"] = timeValue(updatedAt);
    return out;
}
