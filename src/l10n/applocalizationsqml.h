#pragma once

#include "applocalizations.h"

#include <QtQml/qqml.h>

// The QML singleton AppLocalizations of the module Lumvaren.L10n. It is
// registered through this wrapper so that each engine builds it with
// AppLocalizations::create(): registered on the class itself, Qt 6.4 would
// prefer the default constructor, and every engine would hold a catalogue of
// its own that a switch made in C++ never reaches.
struct AppLocalizationsForeign
{
    Q_GADGET
    QML_FOREIGN(AppLocalizations)
    QML_NAMED_ELEMENT(AppLocalizations)
    QML_SINGLETON

public:
    static AppLocalizations *create(QQmlEngine *engine, QJSEngine *js) { return AppLocalizations::create(engine, js); }
};
