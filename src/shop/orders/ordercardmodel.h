#pragma once

#include "json.h"
#include "order.h"

#include <QAbstractListModel>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

// The order history's cards: one row per order of the current filter that
// reads as an Order (a map that does not read has no card). An order is read,
// and the texts of its row made, when a view first asks for them, so only
// the cards on screen cost anything.
class OrderCardModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The cards belong to the order history screen")
    /// The number of cards.
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        OrderIdRole = Qt::UserRole + 1,
        ProductNameRole,
        TimeTextRole,
        StatusLabelRole,
        StatusStyleRole,
        TotalTextRole,
        IsPendingRole,
        OrderRole,
    };
    Q_ENUM(Role)

    explicit OrderCardModel(QObject *parent = nullptr);

    // The provider's orders (read here once) and the products they are named
    // and priced by.
    void setOrders(const Json &orders, const Json &products);
    // The products changed: names and totals are made again.
    void setProducts(const Json &products);
    // Keeps the orders whose status is `filter` exactly ("all": every one).
    void setFilter(const QString &filter);

    int count() const { return int(m_rows.size()); }
    // The order map behind a card, as the provider holds it.
    Q_INVOKABLE QVariantMap orderAt(int row) const;
    // The detail sheet's rows: orderId, statusLabel, quantity, createdText
    // (only for an order with a creation time), productName, productId, and
    // canCancel for an order whose status is exactly "pending".
    Q_INVOKABLE QVariantMap detailsAt(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    struct Entry
    {
        std::size_t source; // index in m_orders
        mutable std::optional<Order> order; // read on first use
    };
    const Order &orderOf(const Entry &entry) const;

    // The rows of the filter; `reset` when the orders themselves changed.
    void rebuildRows(bool reset);

    Json m_orders = Json::array();
    Json m_products = Json::array();
    QString m_filter = QStringLiteral("all");
    std::vector<Entry> m_readable;
    std::vector<int> m_rows; // indices into m_readable
};
