#pragma once

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The plan checkout's state: one plan, how many periods to buy (1 to 12) and
// what the sheet shows for them: the unit price and period, the saving
// against the reference price, the benefit lines and the totals.
class PlanPurchaseView : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The priced product map (name, period, price, displayPrice, originalPrice, color).
    Q_PROPERTY(QVariantMap product READ product WRITE setProduct NOTIFY changed)
    Q_PROPERTY(int quantity READ quantity WRITE setQuantity NOTIFY changed)
    Q_PROPERTY(bool canIncrement READ canIncrement NOTIFY changed)
    Q_PROPERTY(bool canDecrement READ canDecrement NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString priceText READ priceText NOTIFY changed)
    /// The length of one period.
    Q_PROPERTY(QString durationText READ durationText NOTIFY changed)
    /// The "Save" row shows only when the price is below the reference price.
    Q_PROPERTY(bool hasSaving READ hasSaving NOTIFY changed)
    Q_PROPERTY(int discountPercent READ discountPercent NOTIFY changed)
    Q_PROPERTY(QStringList featureLines READ featureLines NOTIFY changed)
    Q_PROPERTY(QString totalPriceText READ totalPriceText NOTIFY changed)
    Q_PROPERTY(QString totalDurationText READ totalDurationText NOTIFY changed)
    /// The plan's colour; invalid without one (the view takes the theme's).
    Q_PROPERTY(QColor planColor READ planColor NOTIFY changed)
public:
    static constexpr int kMinQuantity = 1;
    static constexpr int kMaxQuantity = 12;

    explicit PlanPurchaseView(QObject *parent = nullptr);

    QVariantMap product() const { return m_product; }
    void setProduct(const QVariantMap &product);
    int quantity() const { return m_quantity; }
    void setQuantity(int quantity);
    bool canIncrement() const { return m_quantity < kMaxQuantity; }
    bool canDecrement() const { return m_quantity > kMinQuantity; }

    QString title() const;
    QString priceText() const;
    QString durationText() const;
    bool hasSaving() const;
    int discountPercent() const;
    QStringList featureLines() const;
    QString totalPriceText() const;
    QString totalDurationText() const;
    QColor planColor() const;

    int unitPeriod() const;
    double unitPrice() const;
    int totalDays() const { return m_quantity * unitPeriod(); }
    double totalPrice() const { return unitPrice() * m_quantity; }

    Q_INVOKABLE void incrementQuantity();
    Q_INVOKABLE void decrementQuantity();

signals:
    void changed();

private:
    double price() const;
    double originalPrice() const;

    QVariantMap m_product;
    int m_quantity = kMinQuantity;
};
