/*
 * Decides from one constant table which calls may be cached, whether an answer belongs to a user,
 * and which bootstrap section carries it. The three functions walk the same rows, so a new
 * cacheable call needs one more row and no other change here.
 */
#include "cachekeys.h"

namespace cachekeys_detail {

struct CacheRow
{
    const char *key;
    const char *section;
    bool userScoped;
};

constexpr CacheRow kCacheRows[] = {
    {"GET /ed25519.pub", "ed25519_pub", false},
    {"POST /user", "user", true},
    {"GET /member", "member", true},
    {"GET /bonus", "bonus", true},
    {"GET /notices/unread-count", "notices_unread", true},
    {"POST /public/product", "product", false},
    {"GET /public/server", "server", false},
};

} // namespace cachekeys_detail

using namespace cachekeys_detail;

std::optional<QString> CacheKeys::keyFor(const QString &method, const QString &path, const std::optional<Json> &body)
{
    // A missing body and {} count as the same call; an array, a JSON null or {"id":1} yields no
    // key.
    if (body && !(body->is_object() && body->empty()))
        return std::nullopt;
    // Just the method is upper-cased: "get" with "/member" matches, "/Member" does not.
    const QString key = method.toUpper() + QLatin1Char(' ') + path;
    for (const auto &row : kCacheRows) {
        if (key == QLatin1String(row.key))
            return key;
    }
    return std::nullopt;
}

bool CacheKeys::isUserScoped(const QString &key)
{
    for (const auto &row : kCacheRows) {
        if (key == QLatin1String(row.key))
            return row.userScoped;
    }
    return false;
}

const QList<QPair<QString, QString>> &CacheKeys::sections()
{
    static const QList<QPair<QString, QString>> sections = [] {
        QList<QPair<QString, QString>> out;
        for (const auto &row : kCacheRows)
            out.append({QString::fromLatin1(row.key), QString::fromLatin1(row.section)});
        return out;
    }();
    return sections;
}
