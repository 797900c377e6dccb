#pragma once

#include "json.h"
#include "utctime.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The wallet's transactions as the list shows them, in the server's order,
// filtered to "all", "credit" or "debit". Setting the list only sorts the
// rows into credits and debits; a row's texts are made the first time it is
// read and kept, so neither a long list nor a filter switch costs a frame.
class WalletTransactionModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The wallet screen owns its transaction list")
    /// The rows that pass the filter.
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        IconRole,      // AppIcons member name
        ColorRole,     // credit green or debit red
        TitleRole,     // the description
        SubtitleRole,  // the age
        AmountRole,    // "+A$5.00"
        CreditRole,
    };

    // What the details sheet shows of one transaction.
    struct Row
    {
        QString id;
        QString icon;
        QColor color;
        QString title;
        QString subtitle;
        QString amount;
        bool credit = true;
        // Details: the reason's label, the status, the time as sent, the
        // amount without sign, and whether the signed amount is above 0.
        QString typeLabel;
        QString status;
        QString created;
        QString plainAmount;
        bool positive = false;
    };

    explicit WalletTransactionModel(QObject *parent = nullptr);

    // The transactions (a JSON array), the products for purchase names, and
    // the time the ages are counted to.
    void setTransactions(const Json &transactions, const Json &products, UtcTime now);
    // "all", "credit" or "debit"; anything else shows all.
    void setFilter(const QString &filter);
    QString filter() const { return m_filter; }

    int count() const { return static_cast<int>(m_visible.size()); }
    // The visible row at `index`, or none.
    const Row *rowAt(int index) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    void refilter();
    Row makeRow(const Json &transaction) const;

    Json m_transactions = Json::array(); // objects only
    Json m_products = Json::array();
    UtcTime m_now;
    QList<bool> m_credit;              // per transaction
    mutable QList<std::optional<Row>> m_rows; // texts, once read
    QList<int> m_visible;
    QString m_filter = QStringLiteral("all");
};
