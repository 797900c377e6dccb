#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QStringList>

#include <QtQml/qqmlregistration.h>

// The manager's own log, newest last, for the screens that show discovery.
class NetworkLogModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role { LineRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Appends a line, dropping the oldest ones beyond `limit`.
    void append(const QString &line, int limit);
    void clear();
    const QStringList &lines() const { return m_lines; }

private:
    QStringList m_lines;
};
