#pragma once

#include <QLoggingCategory>

// The log of the session layer: lines tagged "[ApiService] ",
// "[PreferencesStore] " and so on. No line holds a token, a password or a
// code.
Q_DECLARE_LOGGING_CATEGORY(lcSession)
