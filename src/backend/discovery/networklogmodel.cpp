/*
 * Keeps the log lines as a flat list model with a size limit, so views follow each added and
 * dropped line.
 */
#include "networklogmodel.h"

int NetworkLogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
}

QVariant NetworkLogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    if (role == Qt::DisplayRole || role == LineRole)
        return m_lines.at(index.row());
    return {};
}

QHash<int, QByteArray> NetworkLogModel::roleNames() const
{
    return {{LineRole, "line"}};
}

void NetworkLogModel::append(const QString &line, int limit)
{
    // Room is made before the new line goes in: 500 lines with a limit of 500 give 500 + 1 - 500 =
    // 1 line to drop. The limit must be at least 1, or the overflow exceeds the rows held.
    const int overflow = static_cast<int>(m_lines.size()) + 1 - limit;
    if (overflow > 0) {
        beginRemoveRows({}, 0, overflow - 1);
        m_lines.remove(0, overflow);
        endRemoveRows();
    }
    const int row = static_cast<int>(m_lines.size());
    beginInsertRows({}, row, row);
    m_lines.append(line);
    endInsertRows();
}

void NetworkLogModel::clear()
{
    if (m_lines.isEmpty())
        return;
    beginResetModel();
    m_lines.clear();
    endResetModel();
}

#include "moc_networklogmodel.cpp"
