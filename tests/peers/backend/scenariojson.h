#pragma once

#include "json.h"

#include <QString>

#include <initializer_list>

// Strict reading of the local backend's scenario files (see
// tests/peers/README.md): a mistake is refused with a ClientError that says
// where it is, rather than guessed around.
namespace ScenarioJson {

[[noreturn]] void refuse(const QString &why);
// Refuses a member of `object` that is not one of `names`.
void onlyMembers(const Json &object, std::initializer_list<const char *> names, const QString &where);
// The whole number under `key`, at least `minimum`; -1 when absent.
int readCount(const Json &json, const char *key, qint64 minimum);

} // namespace ScenarioJson
