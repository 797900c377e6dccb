/*
 * Keeps the pairs in a list and finds names by walking it, which preserves their order; set()
 * overwrites an existing entry in place, so no name occurs twice and toJson() loses none.
 */
#include "ruleseturlmap.h"

std::optional<QString> RuleSetUrlMap::url(const QString &name) const
{
    for (const Entry &entry : m_entries) {
        if (entry.first == name)
            return entry.second;
    }
    return std::nullopt;
}

void RuleSetUrlMap::set(const QString &name, const QString &url)
{
    for (Entry &entry : m_entries) {
        if (entry.first == name) {
            entry.second = url;
            return;
        }
    }
    m_entries.append({name, url});
}

Json RuleSetUrlMap::toJson() const
{
    Json object = Json::object();
    for (const Entry &entry : m_entries)
        object[entry.first.toStdString()] = entry.second.toStdString();
    return object;
}
