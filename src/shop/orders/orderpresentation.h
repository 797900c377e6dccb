#pragma once

#include "json.h"
#include "utctime.h"

#include <QString>

#include <optional>

// How the order history writes an order: its age, its product's name, its
// line total and its status label and look. Pure functions over the order
// maps ApiProvider holds (Order::toJson form) and the shop's product maps.
namespace OrderPresentation {

// "Just now", "5 min ago", "3 hours ago", "Yesterday", "4 days ago", or the
// UTC date "1/5/2024" from 7 days on. A time ahead of `now` reads "Just now";
// none gives "".
QString formatRelativeTime(const std::optional<UtcTime> &time, const UtcTime &now);

// The first product whose "id" is the text `productId` (no conversion between
// numbers and texts), or none.
const Json *findProductById(const Json &products, const QString &productId);

// Price × amount of the order's product, in cents; an order of a product
// that is not in the list falls back to the map's own "price", else 0. A map
// whose amount is no integer cannot be read and counts 0.
double lineTotal(const Json &order, const Json &products);

// The product's name in the user's language; "" when the product is not in
// the list or has neither name nor the two-year period.
QString productName(const Json &order, const Json &products);

// A package name from the backend in the user's language ("Monthly",
// "semi_annual", "45 Days"); an unknown one is "<name> Package".
QString packageName(const QString &name);

// "A$" and the cents / 100 with two decimals.
QString formatPriceAud(double cents);

// How a status text looks: the two statuses with their own colour and icon,
// and every other one in the neutral style.
enum class StatusStyle { completed, pending, neutral };
StatusStyle statusStyle(const QString &status);
// "completed", "pending" or "neutral", for the views.
QString statusStyleName(const QString &status);

// The status text's label: a cancelled order reads "Cancelled"; otherwise the
// label of parseOrderStatus (so "complete" reads completed).
QString statusLabel(const QString &status);

// Whether the order counts as paid: parseOrderStatus reads it as completed.
bool isPaid(const Json &order);

// The staggered entrance of the card at `index` while the list's entrance runs
// from 0 to 1: each card eases in over its own stretch, 0.08 later than the
// one before, the thirteenth and later ones together at the end.
double cardEntranceProgress(int index, double listProgress);

} // namespace OrderPresentation
