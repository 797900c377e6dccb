#include "wallettransactionmodel.h"

#include "moneytext.h"
#include "wallettransactionformat.h"

WalletTransactionModel::WalletTransactionModel(QObject *parent) : QAbstractListModel(parent) {}

void WalletTransactionModel::setTransactions(const Json &transactions, const Json &products, UtcTime now)
{
    QList<Row> rows;
    if (transactions.is_array()) {
        rows.reserve(static_cast<qsizetype>(transactions.size()));
        for (const Json &t : transactions) {
            if (!t.is_object())
                continue;
            using F = WalletTransactionFormat;
            const QString reason = JsonRead::stringIfString(t, "reason").value_or(QString());
            const qint64 amount = F::signedAmount(t);
            Row r;
            r.id = JsonRead::stringIfString(t, "id").value_or(QString());
            r.icon = F::iconName(reason);
            r.color = F::color(t);
            r.title = F::description(t, products);
            const std::optional<QString> created = JsonRead::stringIfString(t, "created_at");
            r.subtitle = F::timeText(created, now);
            r.amount = F::amountText(t);
            r.credit = F::isCredit(t);
            r.typeLabel = F::reasonLabel(reason);
            r.status = F::statusText(t);
            r.created = created.value_or(QString());
            r.plainAmount = MoneyText::aud(qAbs(amount));
            r.positive = amount > 0;
            rows.append(std::move(r));
        }
    }
    beginResetModel();
    m_rows = std::move(rows);
    m_visible.clear();
    refilter();
    endResetModel();
    emit countChanged();
}

void WalletTransactionModel::setFilter(const QString &filter)
{
    if (filter == m_filter)
        return;
    beginResetModel();
    m_filter = filter;
    refilter();
    endResetModel();
    emit countChanged();
}

void WalletTransactionModel::refilter()
{
    m_visible.clear();
    m_visible.reserve(m_rows.size());
    const bool credits = m_filter == u"credit";
    const bool debits = m_filter == u"debit";
    for (int i = 0; i < m_rows.size(); ++i) {
        if ((!credits && !debits) || m_rows[i].credit == credits)
            m_visible.append(i);
    }
}

const WalletTransactionModel::Row *WalletTransactionModel::rowAt(int index) const
{
    if (index < 0 || index >= m_visible.size())
        return nullptr;
    return &m_rows[m_visible[index]];
}

int WalletTransactionModel::rowCount(const QModelIndex &parent) const
{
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
