#pragma once

#include "json.h"

#include <optional>

// Which package the membership card's renew and upgrade actions open: the
// most expensive one, and of packages at that price the one with the longest
// period. Works on product maps and on display maps alike (both carry
// `price` and `period`; an absent or non-numeric value counts as 0).
namespace UpgradePackage {

// Of two packages the one the fold keeps: `first` when its price is higher,
// else `second` (so of equal prices the later one).
const Json &pickUpgradeProduct(const Json &first, const Json &second);

// The package to open from `products` (a JSON array of objects), or none for
// an empty list or a value that is no array. The list is ordered by price and
// then period before the fold, so the answer does not depend on the order
// the backend sent; entries that are no objects are skipped.
std::optional<Json> mostExpensivePackage(const Json &products);

} // namespace UpgradePackage
