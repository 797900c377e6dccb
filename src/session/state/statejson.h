#pragma once

#include "json.h"

#include <QString>

#include <optional>

// The forgiving readers of the session state: a member of another type reads
// as absent (never a throw), so a surprising answer shows as empty rather
// than failing a screen.
namespace StateJson {

// A string member; absent for any other type.
std::optional<QString> stringOf(const Json &object, const char *key);
// A member that is the boolean true.
bool flagOf(const Json &object, const char *key);
// A number member, its fraction dropped; 0 for any other type.
qint64 wholeOf(const Json &object, const char *key);

} // namespace StateJson
