/*
 * Recognises a state holder by the member names in its Qt meta-object, without needing its class.
 * Every listed name must be found, so an object with "user" but no "isAuthenticated" is refused,
 * and so is null. Values and signatures are not compared.
 */
#include "providerlookup.h"

#include <QMetaObject>
#include <QObject>

namespace {

// A member answers as a property or as an invokable method of that name.
bool answers(const QMetaObject *meta, const char *member)
{
    if (meta->indexOfProperty(member) >= 0)
        return true;
    const QByteArray name(member);
    // Counting from 0 takes in inherited methods, signals and slots. The name carries no parameter
    // list, so any overload matches.
    for (int i = 0; i < meta->methodCount(); ++i) {
        if (meta->method(i).name() == name)
            return true;
    }
    return false;
}

bool answersAll(const QObject *object, std::initializer_list<const char *> members)
{
    if (!object)
        return false;
    const QMetaObject *meta = object->metaObject();
    for (const char *m : members) {
        if (!answers(meta, m))
            return false;
    }
    return true;
}

} // namespace

bool ProviderLookup::looksLikeApiProvider(const QObject *object)
{
    return answersAll(object, {"user", "isAuthenticated"});
}

bool ProviderLookup::looksLikeKorrinProvider(const QObject *object)
{
    return answersAll(object, {"status", "statusColor", "toggle", "logs", "clearLogs"});
}

bool ProviderLookup::looksLikeSettingsProvider(const QObject *object)
{
    return answersAll(object, {"themeMode", "toggleTheme", "setLanguage", "isDarkMode"});
}
