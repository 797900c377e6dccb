/*
 * Reads JSON members strictly, turning a mistake into a ClientError of the Format kind through
 * refuse(), which never returns.
 */
#include "scenariojson.h"

#include "clienterror.h"

#include <limits>

namespace ScenarioJson {

void refuse(const QString &why)
{
    throw ClientError(ClientError::Kind::Format, why);
}

void onlyMembers(const Json &object, std::initializer_list<const char *> names, const QString &where)
{
    // Checks members in the object's own order and stops at the first unlisted one, so a single
    // name is reported even when several are wrong.
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool known = false;
        for (const char *name : names)
            known = known || it.key() == name;
        if (!known)
            refuse(QStringLiteral("%1: unknown member \"%2\"").arg(where, QString::fromStdString(it.key())));
    }
}

int readCount(const Json &json, const char *key, qint64 minimum)
{
    const auto v = JsonRead::optInteger(json, key);
    if (!v)
        return -1;
    // The upper bound keeps the cast to int lossless; a negative minimum would make a given -1
    // look like an absent member.
    if (*v < minimum || *v > std::numeric_limits<int>::max())
        refuse(QStringLiteral("\"%1\" is out of range").arg(QString::fromLatin1(key)));
    return static_cast<int>(*v);
}

} // namespace ScenarioJson
