#pragma once

class QObject;

// How screens tell the app-wide state holders apart: each kind answers its
// characteristic members. A holder that does not (or none at all) is not
// taken; the checks never fail towards the caller.
namespace ProviderLookup {

bool looksLikeApiProvider(const QObject *object);      // user, isAuthenticated
bool looksLikeKorrinProvider(const QObject *object);   // status, statusColor, toggle, logs, clearLogs
bool looksLikeSettingsProvider(const QObject *object); // themeMode, toggleTheme, setLanguage, isDarkMode

} // namespace ProviderLookup
