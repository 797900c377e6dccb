#pragma once

#include "json.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// A list of JSON objects as QML sees it: one row per object, one role per
// key (named as the key, in the order keys first appear), and `modelData`
// for the whole row as a map. Keys only ever join the roles: a list without
// a key leaves its role empty. The slices hand their lists in on every
// change; the model resets then.
class JsonListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A list model belongs to the session state")
    /// The number of rows.
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit JsonListModel(QObject *parent = nullptr);

    // Takes `list` (a JSON array; anything else reads as empty).
    void setList(const Json &list);
    const Json &list() const { return m_list; }
    int count() const { return static_cast<int>(m_list.size()); }

    // The row as a map (empty out of range).
    Q_INVOKABLE QVariantMap get(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    static constexpr int kRowRole = Qt::UserRole + 1;

    Json m_list = Json::array();
    QList<QByteArray> m_keys; // role kRowRole + 1 + i is m_keys[i]
};
