/*
 * Derives the plan's prices, durations and texts from the product map and the chosen quantity each
 * time they are read, so no derived value can go stale here. A new product, a changed quantity or
 * a language switch is announced through the one changed signal. Missing numbers fall back step by
 * step, with price as the common base.
 */
#include "planpurchaseview.h"

#include "applocalizations.h"
#include "haptics.h"
#include "producttexts.h"

#include <algorithm>
#include <optional>
#include <cmath>

namespace PlanPurchaseParts {

// Text is refused even when it would convert, such as "12", and so are NaN and infinity; the
// caller's fallback then applies.
std::optional<double> numberIn(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || value.typeId() == QMetaType::QString || !std::isfinite(number))
        return std::nullopt;
    return number;
}

} // namespace PlanPurchaseParts

using PlanPurchaseParts::numberIn;

PlanPurchaseView::PlanPurchaseView(QObject *parent) : QObject(parent)
{
    connect(AppLocalizations::instance(), &AppLocalizations::languageChanged, this, &PlanPurchaseView::changed);
}

void PlanPurchaseView::setProduct(const QVariantMap &product)
{
    m_product = product;
    emit changed();
}

void PlanPurchaseView::setQuantity(int quantity)
{
    // Clamping comes before the comparison, so a request beyond a limit already reached emits
    // nothing.
    quantity = std::clamp(quantity, kMinQuantity, kMaxQuantity);
    if (quantity == m_quantity)
        return;
    m_quantity = quantity;
    emit changed();
}

void PlanPurchaseView::incrementQuantity()
{
    // Checking first keeps the haptic tap from firing when the quantity cannot change.
    if (!canIncrement())
        return;
    Haptics::instance()->tap();
    setQuantity(m_quantity + 1);
}

void PlanPurchaseView::decrementQuantity()
{
    if (!canDecrement())
        return;
    Haptics::instance()->tap();
    setQuantity(m_quantity - 1);
}

int PlanPurchaseView::unitPeriod() const
{
    // A fraction is cut off, not rounded: 30.9 gives 30.
    return int(std::trunc(numberIn(m_product, QStringLiteral("period")).value_or(30)));
}

double PlanPurchaseView::unitPrice() const
{
    return numberIn(m_product, QStringLiteral("displayPrice")).value_or(price());
}

double PlanPurchaseView::price() const
{
    return numberIn(m_product, QStringLiteral("price")).value_or(0);
}

double PlanPurchaseView::originalPrice() const
{
    // Without an original price this equals the price, so hasSaving is false and the discount is
    // 0.
    return numberIn(m_product, QStringLiteral("originalPrice")).value_or(price());
}

QString PlanPurchaseView::title() const
{
    // Before the sheet hands over its product there is no name to look up.
    const QString name = m_product.value(QStringLiteral("name")).toString();
    return name.isEmpty() ? QString() : ProductTexts::getProductName(name);
}

QString PlanPurchaseView::priceText() const
{
    return ProductTexts::formatPriceAud(unitPrice());
}

QString PlanPurchaseView::durationText() const
{
    return ProductTexts::formatTimeLeft(unitPeriod());
}

bool PlanPurchaseView::hasSaving() const
{
    return price() < originalPrice();
}

int PlanPurchaseView::discountPercent() const
{
    const double original = originalPrice();
    // This also rules out division by zero. For example, an original of 1000 and a price of 333
    // give 66.7, rounded to 67.
    if (!(price() < original) || original <= 0)
        return 0;
    return int(std::lround((original - price()) / original * 100.0));
}

QStringList PlanPurchaseView::featureLines() const
{
    return ProductTexts::featureLines();
}

QString PlanPurchaseView::totalPriceText() const
{
    return ProductTexts::formatPriceAud(totalPrice());
}

QString PlanPurchaseView::totalDurationText() const
{
    return ProductTexts::formatTimeLeft(totalDays());
}

QColor PlanPurchaseView::planColor() const
{
    const auto color = numberIn(m_product, QStringLiteral("color"));
    if (!color)
        return QColor();
    // Going through 64 bits accepts both forms of an ARGB value: 4294901760 and -65536 each become
    // 0xFFFF0000, opaque red. fromRgba then keeps the alpha byte.
    const auto argb = static_cast<quint32>(static_cast<qint64>(*color));
    return QColor::fromRgba(argb);
}

#include "moc_planpurchaseview.cpp"
