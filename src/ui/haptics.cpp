/*
 * Builds the one shared feedback object on first use and keeps it C++-owned.
 */
#include "haptics.h"

#include <QQmlEngine>

Haptics *Haptics::instance()
{
    static Haptics *haptics = [] {
        auto *h = new Haptics(nullptr);
        QQmlEngine::setObjectOwnership(h, QQmlEngine::CppOwnership);
        return h;
    }();
    return haptics;
}

#include "moc_haptics.cpp"
