#pragma once

#include "json.h"
#include "utctime.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The wallet's transactions as the list shows them, in the server's order,
// filtered to "all", "credit" or "debit". Each row's texts are made once
// when the list is set, so switching the filter only picks rows.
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

    QList<Row> m_rows;
    QList<int> m_visible;
    QString m_filter = QStringLiteral("all");
};
