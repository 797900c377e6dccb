#pragma once

#include "json.h"

// The in-place member lookups live in JsonRead; these names stay for the
// readers of the configuration document.
namespace JsonMember {

inline const Json *find(const Json &object, std::string_view key)
{
    return JsonRead::find(object, key);
}

inline std::string_view text(const Json *value)
{
    return JsonRead::textView(value);
}

} // namespace JsonMember
