#include "ordercardmodel.h"

#include "clock.h"
#include "orderpresentation.h"
#include "settingsprovider.h"

OrderCardModel::OrderCardModel(QObject *parent) : QAbstractListModel(parent) {}

void OrderCardModel::setOrders(const Json &orders, const Json &products)
{
    m_orders = orders.is_array() ? orders : Json::array();
    m_products = products.is_array() ? products : Json::array();
    m_readable.clear();
    m_readable.reserve(m_orders.size());
    for (std::size_t i = 0; i < m_orders.size(); ++i) {
        if (std::optional<Order> order = Order::tryFromJson(m_orders[i]))
            m_readable.push_back({i, std::move(*order)});
    }
    rebuildRows();
}

void OrderCardModel::setProducts(const Json &products)
{
    beginResetModel();
    m_products = products.is_array() ? products : Json::array();
    endResetModel();
}

void OrderCardModel::setFilter(const QString &filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    rebuildRows();
}

void OrderCardModel::rebuildRows()
{
    const int before = count();
    beginResetModel();
    m_rows.clear();
    const bool all = m_filter == QLatin1String("all");
    for (std::size_t i = 0; i < m_readable.size(); ++i) {
        // The filter compares the map's status text, as the provider does.
        if (all || JsonRead::text(m_orders[m_readable[i].source], "status") == m_filter)
            m_rows.push_back(int(i));
    }
    endResetModel();
    if (count() != before)
        emit countChanged();
}

QVariantMap OrderCardModel::orderAt(int row) const
{
    if (row < 0 || row >= count())
        return {};
    return jsonToVariant(m_orders[m_readable[std::size_t(m_rows[std::size_t(row)])].source]).toMap();
}

QVariantMap OrderCardModel::detailsAt(int row) const
{
    if (row < 0 || row >= count())
        return {};
    const Entry &e = m_readable[std::size_t(m_rows[std::size_t(row)])];
    const Json &map = m_orders[e.source];
    QVariantMap out{
        {QStringLiteral("orderId"), e.order.id},
        {QStringLiteral("statusLabel"), OrderPresentation::statusLabel(e.order.status)},
        {QStringLiteral("quantity"), QString::number(e.order.amount)},
        {QStringLiteral("productName"), OrderPresentation::productName(map, m_products)},
        {QStringLiteral("productId"), e.order.productId},
        {QStringLiteral("canCancel"), e.order.status == QLatin1String("pending")},
    };
    if (e.order.createdAt)
        out.insert(QStringLiteral("createdText"),
                   OrderPresentation::formatRelativeTime(e.order.createdAt, Clock::instance().wallNow()));
    return out;
}

int OrderCardModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant OrderCardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const Entry &e = m_readable[std::size_t(m_rows[std::size_t(index.row())])];
    const Json &map = m_orders[e.source];
    switch (role) {
    case OrderIdRole:
        return e.order.id;
    case ProductNameRole:
        return OrderPresentation::productName(map, m_products);
    case TimeTextRole:
        return QStringLiteral("• ") + OrderPresentation::formatRelativeTime(e.order.createdAt, Clock::instance().wallNow());
    case StatusLabelRole:
        return OrderPresentation::statusLabel(e.order.status);
    case StatusStyleRole:
        return OrderPresentation::statusStyleName(e.order.status);
    case TotalTextRole:
        return OrderPresentation::formatPriceAud(OrderPresentation::lineTotal(map, m_products));
    case IsPendingRole:
        return e.order.status == QLatin1String("pending");
    case OrderRole:
        return jsonToVariant(map);
    default:
        break;
    }
    return {};
}

QHash<int, QByteArray> OrderCardModel::roleNames() const
{
    return {
        {OrderIdRole, "orderId"},         {ProductNameRole, "productName"}, {TimeTextRole, "timeText"},
        {StatusLabelRole, "statusLabel"}, {StatusStyleRole, "statusStyle"}, {TotalTextRole, "totalText"},
        {IsPendingRole, "isPending"},     {OrderRole, "order"},
    };
}
