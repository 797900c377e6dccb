#pragma once

#include <QLoggingCategory>

// The log of the session layer: lines tagged "[ApiService] ",
// "[PreferencesStore] " and so on. No line holds a token, a password or a
// code.
#include "logcategories.h"

class QString;

// Log lines of the session layer, for code (coroutines among it) that should
// not expand the logging macros itself.
void logSessionInfo(const QString &line);
void logSessionWarning(const QString &line);
