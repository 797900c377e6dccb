/*
 * Turns an operation's answer into JSON and reads single members of its payload, giving JSON null
 * when the payload is absent, is no object or lacks the member.
 */
#include "resultmap.h"

Json ResultMap::toJson() const
{
    Json out = Json::object();
    out["code"] = code;
    out["message"] = message.toStdString();
    out["data"] = data ? *data : Json(nullptr);
    if (guarded)
        out["guarded"] = *guarded;
    if (fromCache)
        out["fromCache"] = *fromCache;
    if (status)
        out["status"] = status->toStdString();
    return out;
}

Json ResultMap::dataValue(const char *key) const
{
    if (!data || !data->is_object())
        return nullptr;
    const auto it = data->find(key);
    return it == data->end() ? Json(nullptr) : *it;
}
