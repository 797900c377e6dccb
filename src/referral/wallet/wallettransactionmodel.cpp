/*
 * A list model that formats a transaction only when its row is first asked for. setTransactions()
 * keeps the entries, notes which are credits and gives each an empty slot; refilter() then lists
 * the positions that pass the filter. rowAt() goes from a visible row to its position and fills
 * the slot, so m_transactions, m_credit and m_rows must keep the same length and order.
 */
#include "wallettransactionmodel.h"

#include "moneytext.h"
#include "wallettransactionformat.h"

WalletTransactionModel::WalletTransactionModel(QObject *parent) : QAbstractListModel(parent) {}

void WalletTransactionModel::setTransactions(const Json &transactions, const Json &products, UtcTime now)
{
    Json kept = Json::array();
    QList<bool> credit;
    if (transactions.is_array()) {
        credit.reserve(static_cast<qsizetype>(transactions.size()));
        for (const Json &t : transactions) {
            // Skipped before either list grows, so entry and credit flag stay at the same
            // position.
            if (!t.is_object())
                continue;
            credit.append(WalletTransactionFormat::isCredit(t));
            kept.push_back(t);
        }
    }
    beginResetModel();
    m_transactions = std::move(kept);
    // Kept as a copy, since rows are built later and need the products then.
    m_products = products.is_array() ? products : Json::array();
    m_now = now;
    m_credit = std::move(credit);
    // Empty slots drop all earlier texts, so a new language, currency or time shows after a
    // refill.
    m_rows = QList<std::optional<Row>>(m_credit.size());
    refilter();
    endResetModel();
    emit countChanged();
}

WalletTransactionModel::Row WalletTransactionModel::makeRow(const Json &t) const
{
    using F = WalletTransactionFormat;
    const QString reason = JsonRead::stringIfString(t, "reason").value_or(QString());
    const qint64 amount = F::signedAmount(t);
    Row r;
    r.id = JsonRead::stringIfString(t, "id").value_or(QString());
    r.icon = F::iconName(reason);
    r.color = F::color(t);
    r.title = F::description(t, m_products);
    const std::optional<QString> created = JsonRead::stringIfString(t, "created_at");
    r.subtitle = F::timeText(created, m_now);
    r.amount = F::amountText(t);
    r.credit = F::isCredit(t);
    r.typeLabel = F::reasonLabel(reason);
    r.status = F::statusText(t);
    r.created = created.value_or(QString());
    r.plainAmount = MoneyText::aud(qAbs(amount));
    // Zero is not positive, though a zero amount can still be a credit.
    r.positive = amount > 0;
    return r;
}

void WalletTransactionModel::setFilter(const QString &filter)
{
    if (filter == m_filter)
        return;
    beginResetModel();
    m_filter = filter;
    // Only the visible positions change; rows already formatted stay in their slots.
    refilter();
    endResetModel();
    emit countChanged();
}

void WalletTransactionModel::refilter()
{
    m_visible.clear();
    m_visible.reserve(m_credit.size());
    const bool credits = m_filter == u"credit";
    const bool debits = m_filter == u"debit";
    for (int i = 0; i < m_credit.size(); ++i) {
        // For "debit", credits is false and so matches the false flags. With flags true, false,
        // true, "credit" keeps positions 0 and 2, "debit" keeps 1, and any other filter keeps all
        // three.
        if ((!credits && !debits) || m_credit[i] == credits)
            m_visible.append(i);
    }
}

const WalletTransactionModel::Row *WalletTransactionModel::rowAt(int index) const
{
    // Also covers the row -1 of an invalid index, for which data() returns an empty value.
    if (index < 0 || index >= m_visible.size())
        return nullptr;
    const int at = m_visible[index];
    std::optional<Row> &row = m_rows[at];
    if (!row)
        row = makeRow(m_transactions[static_cast<std::size_t>(at)]);
    // Points into the slot, so it holds only until the next setTransactions().
    return &*row;
}

int WalletTransactionModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: no row has children.
    return parent.isValid() ? 0 : count();
}

QVariant WalletTransactionModel::data(const QModelIndex &index, int role) const
{
    const Row *r = rowAt(index.row());
    if (!r)
        return QVariant();
    switch (role) {
    case IdRole:
        return r->id;
    case IconRole:
        return r->icon;
    case ColorRole:
        return r->color;
    case TitleRole:
        return r->title;
    case SubtitleRole:
        return r->subtitle;
    case AmountRole:
        return r->amount;
    case CreditRole:
        return r->credit;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> WalletTransactionModel::roleNames() const
{
    return {{IdRole, "transactionId"}, {IconRole, "iconName"},       {ColorRole, "tint"},
            {TitleRole, "title"},      {SubtitleRole, "subtitle"}, {AmountRole, "amountText"},
            {CreditRole, "credit"}};
}

#include "moc_wallettransactionmodel.cpp"
