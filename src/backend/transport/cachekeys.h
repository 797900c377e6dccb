#pragma once

#include "json.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// The calls whose answers the client caches and shares, each known by its key
// "METHOD /path": the key of a call, whether its answer belongs to the
// signed-in user, and the bootstrap section that serves it.
namespace CacheKeys {

// The key of a cacheable call, or none (a call with a body other than {} is
// never cached).
std::optional<QString> keyFor(const QString &method, const QString &path, const std::optional<Json> &body);
bool isUserScoped(const QString &key);
// The bootstrap section of each cacheable key, in section order.
const QList<QPair<QString, QString>> &sections();

} // namespace CacheKeys
