#pragma once

#include "json.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// Rule-set file name to the URL it is fetched from, in the order the
// configuration names them. Setting a name again replaces its URL and keeps
// its place.
class RuleSetUrlMap
{
public:
    using Entry = std::pair<QString, QString>;

    bool isEmpty() const { return m_entries.isEmpty(); }
    qsizetype size() const { return m_entries.size(); }
    const QList<Entry> &entries() const { return m_entries; }
    std::optional<QString> url(const QString &name) const;
    void set(const QString &name, const QString &url);

    // {"name": "url", ...}
    Json toJson() const;
    bool operator==(const RuleSetUrlMap &other) const = default;

private:
    QList<Entry> m_entries;
};
