/*
 * Reads single members by checking the JSON type before converting, so a mismatch gives a fallback
 * value instead of an exception.
 */
#include "statejson.h"

namespace StateJson {

std::optional<QString> stringOf(const Json &object, const char *key)
{
    const Json *value = JsonRead::find(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get_ref<const std::string &>());
}

bool flagOf(const Json &object, const char *key)
{
    const Json *value = JsonRead::find(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

qint64 wholeOf(const Json &object, const char *key)
{
    const Json *value = JsonRead::find(object, key);
    if (!value || !value->is_number())
        return 0;
    // The cast cuts toward zero: 12.9 gives 12 and -12.9 gives -12.
    return value->is_number_float() ? static_cast<qint64>(value->get<double>()) : value->get<qint64>();
}

} // namespace StateJson
