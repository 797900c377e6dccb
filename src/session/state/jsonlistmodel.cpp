/*
 * Presents a JSON array to QML as rows and roles. setList swaps the whole array inside a model
 * reset and adds any new keys to m_keys; roleNames and data then both derive their role numbers
 * from a key's position there. Since m_keys only grows, a role number keeps its meaning across
 * lists.
 */
#include "jsonlistmodel.h"

#include "settingsprovider.h"

JsonListModel::JsonListModel(QObject *parent) : QAbstractListModel(parent) {}

void JsonListModel::setList(const Json &list)
{
    const int before = count();
    beginResetModel();
    m_list = list.is_array() ? list : Json::array();
    // Runs inside the reset, so views read the role names again with the new keys in place; rows
    // that are not objects add none.
    for (const Json &row : m_list) {
        if (!row.is_object())
            continue;
        for (const auto &item : row.items()) {
            const QByteArray key = QByteArray::fromStdString(item.key());
            if (!m_keys.contains(key))
                m_keys.append(key);
        }
    }
    endResetModel();
    if (count() != before)
        emit countChanged();
}

QVariantMap JsonListModel::get(int row) const
{
    if (row < 0 || row >= count())
        return {};
    return jsonToVariant(m_list[static_cast<std::size_t>(row)]).toMap();
}

int JsonListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant JsonListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const Json &row = m_list[static_cast<std::size_t>(index.row())];
    if (role == kRowRole)
        return jsonToVariant(row);
    // Inverse of roleNames: role kRowRole + 1 gives key 0 and kRowRole + 3 gives key 2, while a
    // role below kRowRole turns negative and reads as empty.
    const qsizetype key = role - kRowRole - 1;
    if (key < 0 || key >= m_keys.size())
        return {};
    const Json *value = JsonRead::find(row, std::string_view(m_keys[key].constData(), m_keys[key].size()));
    return value ? jsonToVariant(*value) : QVariant();
}

QHash<int, QByteArray> JsonListModel::roleNames() const
{
    QHash<int, QByteArray> names{{kRowRole, QByteArrayLiteral("modelData")}};
    for (qsizetype i = 0; i < m_keys.size(); ++i)
        names.insert(kRowRole + 1 + static_cast<int>(i), m_keys[i]);
    return names;
}

#include "moc_jsonlistmodel.cpp"
