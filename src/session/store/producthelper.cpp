/*
 * Prepares the shop's products: checks and sorts the backend list, then fills in prices, card
 * colours and store ids. decorateProducts makes display maps from the raw products, and
 * pricedProduct extends such a map with the platform's prices, looked up in the map that
 * setDisplayPrices stored. hasDiscount and usdOriginalPrice work on the resulting keys
 * (originalPrice, displayPriceUsd), so they come after those two steps. The two stored maps are
 * the object's state, and replacing either emits changed(); sorting, colours and discounts are
 * static and work from the values passed in.
 */
#include "producthelper.h"

#include "logcategories.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// The price key of this platform's store: "windows" + suffix.
std::string platformKey(const char *suffix)
{
    std::string key(ProductHelper::kPlatform);
    key += suffix;
    return key;
}

// The platform store's product ids by package name, in the order names are
// matched after normalising.
constexpr std::array<std::pair<const char *, const char *>, 6> kStoreIds{{
    {"Daily", "VELMORASTANQUILEBRODHAFTQXDAY"},
    {"Monthly", "VELMORASTANQUILEBRODHAFTQXMON"},
    {"Quarterly", "VELMORASTANQUILEBRODHAFTQXQUA"},
    {"Semi-Annual", "VELMORASTANQUILEBRODHAFTQXSEM"},
    {"Annual", "VELMORASTANQUILEBRODHAFTQXYEA"},
    {"Two-Year", "VELMORASTANQUILEBRODHAFTQXTWY"},
}};

// Card colours from the cheapest to the dearest package.
constexpr std::array<quint32, 4> kColorStops{0xFF2196F3u, 0xFF66BB6Au, 0xFFFFB74Du, 0xFFF44336u};

// A member of another type counts as missing here, so a caller that must tell the two apart asks
// numberOrAbsent first.
double numberOr(const Json &object, const char *key, double fallback)
{
    const Json *value = JsonRead::member(object, key);
    return value && value->is_number() ? value->get<double>() : fallback;
}

// A member that must be a number when present.
bool numberOrAbsent(const Json &object, const char *key)
{
    const Json *value = JsonRead::member(object, key);
    return !value || value->is_number();
}

// The reference price when the backend gives none: A$10.00 a month, months
// rounded half away from zero and kept between 1 and 1000.
double defaultReferencePrice(double period)
{
    // Period 45 gives 1.5, rounded to 2 months and 2000 cents; period 0 gives 0, raised to 1 month
    // and 1000 cents.
    const double months = std::clamp(std::round(period / 30.0), 1.0, 1000.0);
    return double(ProductHelper::kMonthlyReference) * months;
}

Json objectOrEmpty(const std::optional<Json> &value)
{
    return value && value->is_object() ? *value : Json::object();
}

} // namespace

ProductHelper &ProductHelper::instance()
{
    // Never deleted, so the reference stays valid during static destruction at exit.
    static ProductHelper *helper = new ProductHelper;
    return *helper;
}

void ProductHelper::setDisplayPrices(const std::optional<Json> &prices)
{
    // Replaced before the signal, so receivers read the new map; the signal is sent even when the
    // content is the same.
    m_displayPrices = objectOrEmpty(prices);
    emit changed();
}

void ProductHelper::setSubscriptionPriceIds(const std::optional<Json> &priceIds)
{
    m_subscriptionPriceIds = objectOrEmpty(priceIds);
    emit changed();
}

bool ProductHelper::isSubscription(const QString &productName) const
{
    return JsonRead::find(m_subscriptionPriceIds, productName.toStdString()) != nullptr;
}

// A strict order, as std::stable_sort requires: products equal in price and period compare false
// both ways and keep the backend's order.
bool ProductHelper::compareProducts(const Json &a, const Json &b)
{
    const double priceA = numberOr(a, "price", 0);
    const double priceB = numberOr(b, "price", 0);
    if (priceA != priceB)
        return priceA < priceB;
    return numberOr(a, "period", 0) < numberOr(b, "period", 0);
}

quint32 ProductHelper::productColor(int position, int count, bool cheapest, bool mostExpensive)
{
    // Tested first, so a single product, both cheapest and dearest, gets the first colour.
    if (cheapest)
        return kColorStops.front();
    if (mostExpensive)
        return kColorStops.back();
    // Spreads the positions over the three gaps between the four stops. Position 1 of 3 gives t =
    // 1.5, halfway between stops 1 and 2: red 0x66 and 0xFF become 0xB3, and the whole colour is
    // 0xFFB3B95C. A count of 1 would divide by zero and takes 0 instead.
    const double t = count > 1 ? double(position) / double(count - 1) * 3.0 : 0.0;
    const double lowerStop = std::clamp(std::floor(t), 0.0, 3.0);
    const auto lower = static_cast<std::size_t>(lowerStop);
    if (t == lowerStop)
        return kColorStops[lower];
    const auto upper = std::min<std::size_t>(lower + 1, 3);
    const double f = t - lowerStop;
    const auto channel = [&](int shift) {
        const double from = double((kColorStops[lower] >> shift) & 0xFF);
        const double to = double((kColorStops[upper] >> shift) & 0xFF);
        return quint32(std::lround(from + (to - from) * f)) & 0xFF;
    };
    return 0xFF000000u | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

Json ProductHelper::decorateProducts(const Json &products)
{
    std::vector<Json> sorted;
    if (products.is_array()) {
        for (const Json &product : products) {
            const Json *id = JsonRead::member(product, "id");
            if (!product.is_object() || (id && !id->is_string()) || !numberOrAbsent(product, "price")
                || !numberOrAbsent(product, "period") || !numberOrAbsent(product, "original_price")) {
                qCWarning(lcSession).noquote() << "[ProductHelper] product left out: unexpected types in"
                                               << JsonText::toQString(product).left(200);
                continue;
            }
            sorted.push_back(product);
        }
    }
    std::stable_sort(sorted.begin(), sorted.end(), compareProducts);

    // The dearest is the first product at the highest price.
    std::size_t dearest = 0;
    // The strict comparison keeps the first of several at the top price; after sorting, none of
    // the others has a shorter period.
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        if (numberOr(sorted[i], "price", 0) > numberOr(sorted[dearest], "price", 0))
            dearest = i;
    }

    Json out = Json::array();
    const int count = int(sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const Json &product = sorted[i];
        Json display = Json::object();
        const Json *id = JsonRead::member(product, "id");
        display["id"] = id ? *id : Json("");
        const Json *name = JsonRead::member(product, "name");
        display["name"] = name ? JsonRead::textForm(*name).toStdString() : std::string();
        if (const Json *sku = JsonRead::member(product, "apple_sku")) {
            const QString text = JsonRead::textForm(*sku);
            if (!text.isEmpty())
                display["apple_sku"] = text.toStdString();
        }
        const Json *period = JsonRead::member(product, "period");
        display["period"] = period ? *period : Json(0);
        const Json *price = JsonRead::member(product, "price");
        display["price"] = price ? *price : Json(0);
        const double original = numberOr(product, "original_price", 0);
        // An absent, zero or negative reference price is replaced: period 90 without one gives
        // 3000 cents.
        display["originalPrice"] = original > 0 ? original : defaultReferencePrice(numberOr(product, "period", 0));
        display["color"] = productColor(int(i), count, i == 0, i == dearest);
        out.push_back(std::move(display));
    }
    return out;
}

QString ProductHelper::normalizeName(const QString &name)
{
    static const QRegularExpression separators(QStringLiteral("[\\s\\-_]+"));
    return name.toLower().remove(separators);
}

std::optional<QString> ProductHelper::storeProductIdFor(const std::optional<QString> &name)
{
    if (!name)
        return std::nullopt;
    for (const auto &[package, id] : kStoreIds) {
        if (*name == QLatin1String(package))
            return QString::fromLatin1(id);
    }
    // Reached by other spellings such as "semi annual" or "TWO_YEAR". The normalised package names
    // differ from each other, so at most one entry can match.
    const QString key = normalizeName(*name);
    for (const auto &[package, id] : kStoreIds) {
        if (normalizeName(QString::fromLatin1(package)) == key)
            return QString::fromLatin1(id);
    }
    return std::nullopt;
}

// Expects a display map. A missing originalPrice falls back to price, and the strict comparison
// then finds no discount.
bool ProductHelper::hasDiscount(const Json &product)
{
    const double price = numberOr(product, "price", 0);
    return price < numberOr(product, "originalPrice", price);
}

std::optional<qint64> ProductHelper::usdOriginalPrice(const Json &product)
{
    if (!hasDiscount(product))
        return std::nullopt;
    const Json *usdValue = JsonRead::member(product, "displayPriceUsd");
    if (!usdValue || !usdValue->is_number())
        return std::nullopt;
    const auto usd = static_cast<qint64>(std::trunc(usdValue->get<double>()));
    if (usd <= 0)
        return std::nullopt;
    const double price = numberOr(product, "price", 0);
    // Guards the division below: an absent price counts as 0 and passes hasDiscount when
    // originalPrice is positive.
    if (price <= 0)
        return std::nullopt;
    const double original = numberOr(product, "originalPrice", price);
    if (price >= original)
        return std::nullopt;
    // Scales the US price by the ratio of originalPrice to price, rounds up to a whole hundred and
    // takes one cent off: 650 with price 1000 and originalPrice 1200 gives 780, then 800, then
    // 799.
    const auto rounded = static_cast<qint64>(std::ceil(double(usd) * original / price / 100.0)) * 100;
    return std::max(rounded - 1, usd);
}

std::optional<qint64> ProductHelper::platformPrice(const QString &name, const std::string &key) const
{
    const Json *entry = JsonRead::find(m_displayPrices, name.toStdString());
    if (!entry || !entry->is_object())
        return std::nullopt;
    const Json *value = JsonRead::find(*entry, key);
    if (!value || !value->is_number())
        return std::nullopt;
    // Integers skip the double, which would round values beyond 2^53.
    if (value->is_number_integer())
        return value->get<qint64>();
    const double number = value->get<double>();
    // Casting a double outside the range of qint64 is undefined; the limit lies below 2^63, about
    // 9.22e18.
    if (!std::isfinite(number) || std::abs(number) > 9.0e18)
        return std::nullopt;
    return static_cast<qint64>(std::trunc(number));
}

std::optional<qint64> ProductHelper::platformOneTimePrice(const QString &name) const
{
    return platformPrice(name, platformKey("_onetime"));
}

std::optional<qint64> ProductHelper::platformOneTimeUsdPrice(const QString &name) const
{
    return platformPrice(name, platformKey("_onetime_usd"));
}

Json ProductHelper::pricedProduct(const Json &displayMap) const
{
    Json priced = displayMap;
    // An absent or non-string name becomes empty and matches no package, so the map keeps the
    // apple_sku it came with.
    const QString name = JsonRead::stringIfString(displayMap, "name").value_or(QString());
    if (const auto sku = storeProductIdFor(name))
        priced["apple_sku"] = sku->toStdString();
    priced["billing"] = "onetime";
    if (const auto price = platformOneTimePrice(name))
        priced["displayPrice"] = *price;
    else
        priced["displayPrice"] = static_cast<qint64>(std::trunc(numberOr(displayMap, "price", 0)));
    // No fallback here: without a platform US price nothing is written, and unless the map brought
    // one, usdOriginalPrice gives none.
    if (const auto usd = platformOneTimeUsdPrice(name))
        priced["displayPriceUsd"] = *usd;
    // Compared exactly, while the store id lookup normalises; other names get the key with a null
    // value.
    priced["badge"] = name == u"Annual" ? Json(kMostPopular) : Json(nullptr);
    return priced;
}

#include "moc_producthelper.cpp"
