/*
 * Serves orders to a list view through two levels of indices: m_rows holds the filtered rows as
 * positions in m_readable, and each entry there points to its map in m_orders. New orders rebuild
 * both levels, while another filter rebuilds only m_rows, so orders already parsed stay cached.
 * Texts are made anew at each request from the map, the cached Order, the products and the clock.
 */
#include "ordercardmodel.h"

#include "clock.h"
#include "orderpresentation.h"
#include "settingsprovider.h"

#include <algorithm>

OrderCardModel::OrderCardModel(QObject *parent) : QAbstractListModel(parent) {}

void OrderCardModel::setOrders(const Json &orders, const Json &products)
{
    m_orders = orders.is_array() ? orders : Json::array();
    m_products = products.is_array() ? products : Json::array();
    // The old entries hold indices and cached orders of the previous list, so they cannot outlive
    // it.
    m_readable.clear();
    m_readable.reserve(m_orders.size());
    for (std::size_t i = 0; i < m_orders.size(); ++i) {
        if (Order::isReadable(m_orders[i]))
            m_readable.push_back({i, std::nullopt});
    }
    rebuildRows(true);
}

void OrderCardModel::setProducts(const Json &products)
{
    // Any row's name or total may depend on the products, so the whole model is reset. The cached
    // orders stay valid because they are read from the order maps alone, and the count does not
    // change.
    beginResetModel();
    m_products = products.is_array() ? products : Json::array();
    endResetModel();
}

void OrderCardModel::setFilter(const QString &filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    rebuildRows(false);
}

void OrderCardModel::rebuildRows(bool reset)
{
    // count() reads m_rows, so the old size has to be taken before the rows are replaced.
    const int before = count();
    std::vector<int> rows;
    rows.reserve(m_readable.size());
    const bool all = m_filter == QLatin1String("all");
    for (std::size_t i = 0; i < m_readable.size(); ++i) {
        // The filter compares the map's status text, as the provider does.
        if (all || JsonRead::text(m_orders[m_readable[i].source], "status") == m_filter)
            rows.push_back(int(i));
    }
    const int after = int(rows.size());
    if (reset) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    } else {
        // Another filter over the same orders: the rows that stay are told
        // their new data, so a view keeps its cards and only binds them anew.
        if (after < before) {
            // Only the difference in length is reported, at the tail, whichever orders really
            // left. Going from 5 rows to 3 removes rows 3 and 4, and the dataChanged below then
            // covers rows 0 to 2.
            beginRemoveRows(QModelIndex(), after, before - 1);
            m_rows = std::move(rows);
            endRemoveRows();
        } else if (after > before) {
            // Going from 2 rows to 5 inserts rows 2 to 4 and rebinds rows 0 and 1. The rows are
            // swapped between the begin and end calls, as Qt's model protocol demands.
            beginInsertRows(QModelIndex(), before, after - 1);
            m_rows = std::move(rows);
            endInsertRows();
        } else {
            m_rows = std::move(rows);
        }
        // With no row in common the last index would be row -1, so nothing is reported then.
        if (std::min(before, after) > 0)
            emit dataChanged(index(0), index(std::min(before, after) - 1));
    }
    if (after != before)
        emit countChanged();
}

const Order &OrderCardModel::orderOf(const Entry &entry) const
{
    // The cache is mutable so that the const readers can fill it. The returned reference holds
    // until setOrders() clears m_readable.
    if (!entry.order)
        entry.order = Order::fromJson(m_orders[entry.source]);
    return *entry.order;
}

QVariantMap OrderCardModel::orderAt(int row) const
{
    if (row < 0 || row >= count())
        return {};
    // Suppose the map at index 2 is unreadable and the filter leaves m_rows as {1, 4}: row 1 leads
    // to entry 4, whose source is index 5 in m_orders.
    return jsonToVariant(m_orders[m_readable[std::size_t(m_rows[std::size_t(row)])].source]).toMap();
}

QVariantMap OrderCardModel::detailsAt(int row) const
{
    if (row < 0 || row >= count())
        return {};
    const Entry &e = m_readable[std::size_t(m_rows[std::size_t(row)])];
    const Json &map = m_orders[e.source];
    const Order &order = orderOf(e);
    QVariantMap out{
        {QStringLiteral("orderId"), order.id},
        {QStringLiteral("statusLabel"), OrderPresentation::statusLabel(order.status)},
        {QStringLiteral("quantity"), QString::number(order.amount)},
        {QStringLiteral("productName"), OrderPresentation::productName(map, m_products)},
        {QStringLiteral("productId"), order.productId},
        {QStringLiteral("canCancel"), order.status == QLatin1String("pending")},
    };
    if (order.createdAt)
        out.insert(QStringLiteral("createdText"),
                   OrderPresentation::formatRelativeTime(order.createdAt, Clock::instance().wallNow()));
    return out;
}

int OrderCardModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has children only under the invalid root index, so a valid parent must report
    // none.
    return parent.isValid() ? 0 : count();
}

QVariant OrderCardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const Entry &e = m_readable[std::size_t(m_rows[std::size_t(index.row())])];
    const Json &map = m_orders[e.source];
    // The first role asked of a row parses its order, and later roles and detailsAt() reuse it.
    const Order &order = orderOf(e);
    switch (role) {
    case OrderIdRole:
        return order.id;
    case ProductNameRole:
        return OrderPresentation::productName(map, m_products);
    case TimeTextRole:
        // The relative time is right for the moment of the call. Nothing here runs a timer, so a
        // shown text stays until the view asks again.
        return QStringLiteral("• ") + OrderPresentation::formatRelativeTime(order.createdAt, Clock::instance().wallNow());
    case StatusLabelRole:
        return OrderPresentation::statusLabel(order.status);
    case StatusStyleRole:
        return OrderPresentation::statusStyleName(order.status);
    case TotalTextRole:
        return OrderPresentation::formatPriceAud(OrderPresentation::lineTotal(map, m_products));
    case IsPendingRole:
        return order.status == QLatin1String("pending");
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

#include "moc_ordercardmodel.cpp"
