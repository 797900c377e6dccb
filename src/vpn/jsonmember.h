#pragma once

#include "json.h"

#include <string_view>

namespace JsonMember {

// A member of an object, or nullptr (also for a value that is no object).
// Compares keys in place: no key text is built for the lookup.
inline const Json *find(const Json &object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    for (const auto &item : object.get_ref<const Json::object_t &>()) {
        if (item.first == key)
            return &item.second;
    }
    return nullptr;
}

// The text of a string value, viewed in place; empty for other values.
inline std::string_view text(const Json *value)
{
    return value && value->is_string() ? std::string_view(value->get_ref<const std::string &>()) : std::string_view();
}

} // namespace JsonMember
