/*
 * Reads orders and products as plain JSON maps and turns them into the texts, amounts, styles and
 * animation values the order history shows. An order's name and line total take the same path: its
 * product_id is looked up among the products, and the order's own fields serve only when that
 * product is not found or is an empty map. Status texts are read in two ways: the style compares
 * the text itself, while the label and the paid test go through parseOrderStatus. Nothing about an
 * order is kept between calls.
 */
#include "orderpresentation.h"

#include "applocalizations.h"
#include "entranceanimation.h"
#include "order.h"

#include <QDate>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>

Q_LOGGING_CATEGORY(lcOrderHistory, "lumvaren.shop.orders")

namespace OrderPresentation {

namespace {

constexpr qint64 kTwoYearPeriodDays = 730;

// Lower case without blanks, "-" and "_": "Semi-Annual" and "semi_annual"
// both give "semiannual".
QString normalizedName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c.isSpace() || c == u'-' || c == u'_')
            continue;
        out.append(c.toLower());
    }
    return out;
}

// The quantity of an order map: its integer amount, 1 when there is none;
// none when the amount is there and no integer (the map cannot be read).
std::optional<qint64> quantityOf(const Json &order)
{
    const Json *amount = JsonRead::member(order, "amount");
    if (!amount)
        return 1;
    if (!amount->is_number_integer())
        return std::nullopt;
    return amount->get<qint64>();
}

double numberOr(const Json &object, const char *key, double fallback)
{
    const Json *v = JsonRead::member(object, key);
    return v && v->is_number() ? v->get<double>() : fallback;
}

} // namespace

QString formatRelativeTime(const std::optional<UtcTime> &time, const UtcTime &now)
{
    using namespace std::chrono;
    if (!time)
        return QString();
    const microseconds elapsed = now - *time;
    // This must come before the divisions below. They cut towards zero, so a time 30 minutes ahead
    // would pass as day 0 and hour 0 and read "-30 min ago".
    if (elapsed.count() < 0)
        return QStringLiteral("Just now");
    // Days are full blocks of 24 hours, not calendar days: 23 hours ago is still "23 hours ago"
    // after midnight, and 47 hours ago is 47 / 24 = 1, "Yesterday".
    const qint64 days = duration_cast<hours>(elapsed).count() / 24;
    if (days == 0) {
        const qint64 h = duration_cast<hours>(elapsed).count();
        if (h != 0)
            return QString::number(h) + QStringLiteral(" hours ago");
        const qint64 m = duration_cast<minutes>(elapsed).count();
        if (m != 0)
            return QString::number(m) + QStringLiteral(" min ago");
        return QStringLiteral("Just now");
    }
    if (days == 1)
        return QStringLiteral("Yesterday");
    if (days < 7)
        return QString::number(days) + QStringLiteral(" days ago");
    const QDate d = time->toDateTime().date();
    return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

const Json *findProductById(const Json &products, const QString &productId)
{
    if (!products.is_array())
        return nullptr;
    const std::string id = productId.toStdString();
    for (const Json &p : products) {
        const Json *pid = JsonRead::find(p, "id");
        // Only a JSON string can match. The type test also has to come first, because get_ref
        // throws when the value is of another type.
        if (pid && pid->is_string() && pid->get_ref<const std::string &>() == id)
            return &p;
    }
    return nullptr;
}

double lineTotal(const Json &order, const Json &products)
{
    const std::optional<qint64> quantity = quantityOf(order);
    if (!quantity)
        return 0;
    if (const Json *pid = JsonRead::member(order, "product_id")) {
        const Json *product = findProductById(products, JsonRead::textForm(*pid));
        // Once the product is found its price counts, even if it is missing and gives 0. The
        // order's own price is used only without a usable product.
        if (product && !product->empty())
            return numberOr(*product, "price", 0) * double(*quantity);
    }
    return numberOr(order, "price", 0) * double(*quantity);
}

QString productName(const Json &order, const Json &products)
{
    if (const Json *pid = JsonRead::member(order, "product_id")) {
        const Json *product = findProductById(products, JsonRead::textForm(*pid));
        if (product && !product->empty()) {
            const QString name = JsonRead::text(*product, "name");
            if (!name.isEmpty())
                return packageName(name);
            if (numberOr(*product, "period", 0) == double(kTwoYearPeriodDays))
                return packageName(QStringLiteral("2 Year"));
            // A product that is in the list but has no usable name ends here with no text; the
            // order's own product_name is not tried.
            return QString();
        }
    }
    const QString name = JsonRead::text(order, "product_name");
    return name.isEmpty() ? QString() : packageName(name);
}

QString packageName(const QString &name)
{
    AppLocalizations *l10n = AppLocalizations::instance();
    const QString key = normalizedName(name);
    if (key == u"daily")
        return l10n->dailyPackage();
    if (key == u"weekly")
        return l10n->weeklyPackage();
    if (key == u"monthly")
        return l10n->monthlyPackage();
    if (key == u"quarterly")
        return l10n->quarterlyPackage();
    if (key == u"semiannual" || key == u"semiannually")
        return l10n->semiAnnualPackage();
    if (key == u"annual" || key == u"annually" || key == u"yearly")
        return l10n->annualPackage();
    if (key == u"2year" || key == u"2years" || key == u"twoyear" || key == u"twoyears" || key == u"biennial")
        return l10n->twoYearPackage();
    static const QRegularExpression daysPattern(QStringLiteral("^(\\d+) Days$"));
    // Matched against the name as it came, not the normalized key, so case and the single blank
    // matter: "45 Days" gives 45, while "45 days" falls through to the warning.
    const QRegularExpressionMatch m = daysPattern.match(name);
    if (m.hasMatch()) {
        bool ok = false;
        const qint64 days = m.captured(1).toLongLong(&ok);
        // A digit run too long for 64 bits leaves ok false, and the name then takes the fallback
        // below.
        if (ok)
            return l10n->daysPackage(days);
    }
    qCWarning(lcOrderHistory).noquote() << "ProductHelper.getProductName: unmatched product name" << QStringLiteral("\"") + name + QStringLiteral("\"")
                                        << "— falling back to untranslated English. Add the case and its catalogue entry.";
    return name + QStringLiteral(" Package");
}

QString formatPriceAud(double cents)
{
    // QString::number ignores the user's locale, so the separator is a point everywhere: 5997
    // gives "A$59.97".
    return QStringLiteral("A$") + QString::number(cents / 100.0, 'f', 2);
}

StatusStyle statusStyle(const QString &status)
{
    // Only the two exact words, in any case, get a style of their own. "complete" is neutral here
    // although its label reads completed.
    const QString lower = status.toLower();
    if (lower == u"completed")
        return StatusStyle::completed;
    if (lower == u"pending")
        return StatusStyle::pending;
    return StatusStyle::neutral;
}

QString statusStyleName(const QString &status)
{
    switch (statusStyle(status)) {
    case StatusStyle::completed:
        return QStringLiteral("completed");
    case StatusStyle::pending:
        return QStringLiteral("pending");
    case StatusStyle::neutral:
        break;
    }
    return QStringLiteral("neutral");
}

QString statusLabel(const QString &status)
{
    AppLocalizations *l10n = AppLocalizations::instance();
    // Tested before parsing, since the switch below has no case for a cancelled order.
    if (status.toLower() == u"cancelled")
        return l10n->cancelled();
    switch (parseOrderStatus(status)) {
    case OrderStatus::completed:
        return l10n->completed();
    case OrderStatus::refunded:
        return l10n->refunded();
    case OrderStatus::pending:
        break;
    }
    return l10n->pending();
}

bool isPaid(const Json &order)
{
    // An order without a status is read as pending and so does not count as paid.
    return parseOrderStatus(JsonRead::text(order, "status", QStringLiteral("pending"))) == OrderStatus::completed;
}

double cardEntranceProgress(int index, double listProgress)
{
    // Index 3 starts at 0.24 and ends at 0.54, so at 0.39 it is halfway into the easing. Index 12
    // would start at 0.96 and is held at 0.9, with its end cut to 1.0; this keeps the end above
    // the start, and the division below never divides by zero.
    const double start = std::clamp(0.08 * std::max(index, 0), 0.0, 0.9);
    const double end = std::clamp(start + 0.3, start, 1.0);
    if (listProgress <= start)
        return 0.0;
    if (listProgress >= end)
        return 1.0;
    return EntranceAnimation::easeOutCubic((listProgress - start) / (end - start));
}

} // namespace OrderPresentation
