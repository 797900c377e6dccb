#pragma once

#include <QObject>
#include <QString>

#include <chrono>

class QQuickItem;

// Waiting for a Qt Quick page to settle, and its screenshot, for the QML
// tests. Each test set-up calls registerShotSupport() once; the QML side
// then has the singleton ShotSupport (import Lumvaren.TestSupport).
namespace Shots {

inline constexpr std::chrono::milliseconds kSettleBound{10000};

// Until the window of `item` has nothing left to polish, no image or
// asynchronous loader in it is still loading, and the transitions running
// in it have been brought to their end. Bounded by `bound`; true when it
// settled.
bool settle(QQuickItem *item, std::chrono::milliseconds bound = kSettleBound);

// Settles the window of `item`, then writes it as `name`.png under `folder`;
// false when it did not settle or could not be written.
bool save(QQuickItem *item, const QString &folder, const QString &name);

// Brings every running transition, behaviour and animator to its end.
void finishAnimations();

} // namespace Shots

class ShotSupport : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE bool settle(QQuickItem *item) { return Shots::settle(item); }
    Q_INVOKABLE void finishAnimations() { Shots::finishAnimations(); }
};

// Installs the jumping animation clock and registers ShotSupport with QML.
void registerShotSupport();
