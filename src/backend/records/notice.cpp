/*
 * Reads a notice leniently, so that a value that is no object is refused but an odd member is not,
 * and makes read copies that leave the original unchanged.
 */
#include "notice.h"

#include "recordjson.h"

using namespace RecordJson;

Notice Notice::fromJson(const Json &json)
{
    JsonRead::requireObject(json, QStringLiteral("Notice"));
    Notice n;
    n.id = text(json, "id");
    n.title = text(json, "title");
    n.content = text(json, "content");
    n.status = text(json, "status", QStringLiteral("published"));
    n.createdAt = optTextTime(json, "created_at");
    n.updatedAt = optTextTime(json, "updated_at");
    n.isRead = JsonRead::isTrue(json, "is_read");
    return n;
}

Notice Notice::copyAsRead() const
{
    Notice read = *this;
    read.isRead = true;
    return read;
}
