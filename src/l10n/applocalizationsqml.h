#pragma once

#include "applocalizations.h"

#include <QtQml/qqml.h>

// Registers the QML singleton AppLocalizations through
// AppLocalizations::create, so that each engine's copy follows the catalogue
// the program uses. Registered on the class itself, the engine would prefer
// its constructor without arguments and hold an English catalogue of its own.
struct AppLocalizationsQmlSingleton
{
    Q_GADGET
    QML_FOREIGN(AppLocalizations)
    QML_NAMED_ELEMENT(AppLocalizations)
    QML_SINGLETON
public:
    static AppLocalizations *create(QQmlEngine *engine, QJSEngine *js) { return AppLocalizations::create(engine, js); }
};
