/*
 * Finds the dearest package by sorting pointers to the products by price and period and then
 * folding over them, where a later package wins unless the kept one costs strictly more. The sort
 * is what makes the longest period win among equal prices, since the fold itself looks only at the
 * price.
 */
#include "upgradepackage.h"

#include <algorithm>
#include <vector>

namespace UpgradePackage {

namespace {

double numberOf(const Json &map, const char *key)
{
    if (!map.is_object())
        return 0;
    const auto it = map.find(key);
    return it != map.end() && it->is_number() ? it->get<double>() : 0;
}

} // namespace

const Json &pickUpgradeProduct(const Json &first, const Json &second)
{
    return numberOf(first, "price") > numberOf(second, "price") ? first : second;
}

std::optional<Json> mostExpensivePackage(const Json &products)
{
    if (!products.is_array())
        return std::nullopt;
    // The pointers lead into `products`, so nothing is copied until the final return.
    std::vector<const Json *> sorted;
    for (const Json &p : products) {
        if (p.is_object())
            sorted.push_back(&p);
    }
    if (sorted.empty())
        return std::nullopt;
    // By price, then by period, as the shop lists them; stable, so two equal
    // packages keep the backend's order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Json *a, const Json *b) {
        const double pa = numberOf(*a, "price");
        const double pb = numberOf(*b, "price");
        if (pa != pb)
            return pa < pb;
        return numberOf(*a, "period") < numberOf(*b, "period");
    });
    const Json *kept = sorted.front();
    // With price/period pairs 20/365, 10/30 and 20/90 the sorted order is 10/30, 20/90, 20/365,
    // and the fold ends on 20/365.
    for (std::size_t i = 1; i < sorted.size(); ++i)
        kept = &pickUpgradeProduct(*kept, *sorted[i]);
    return *kept;
}

} // namespace UpgradePackage
