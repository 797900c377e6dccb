#include "shotsupport.h"

#include "animationjump.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest/quicktest.h>
#include <QTest>

namespace {

// An hour: far beyond any transition of the app, or any chain of them; a
// looping animation only turns.
constexpr qint64 kAnimationJumpMs = 60 * 60 * 1000;
constexpr int kAnimationSpeed = 8;
// Finishing one transition may start the next (a sheet that opens once
// another has closed): a few rounds cover such chains.
constexpr int kFinishRounds = 3;
// zlib level 1 rather than the default: about two thirds of the time for a
// file half as large again (no compression at all would be ten times larger).
constexpr int kPngQuality = 80;

// The states of Image, BorderImage, AnimatedImage and Loader share the value
// of Loading.
constexpr int kStatusLoading = 2;

bool loading(const QQuickItem *item)
{
    if ((item->inherits("QQuickImageBase") || item->inherits("QQuickLoader"))
        && item->property("status").toInt() == kStatusLoading)
        return true;
    const auto children = item->childItems();
    return std::any_of(children.begin(), children.end(), [](const QQuickItem *child) { return loading(child); });
}

int remainingMs(const QDeadlineTimer &deadline)
{
    return int(std::max<qint64>(0, deadline.remainingTime()));
}

} // namespace

namespace Shots {

void finishAnimations()
{
    for (int round = 0; round < kFinishRounds; ++round) {
        AnimationJump::instance().jump(kAnimationJumpMs);
        QCoreApplication::processEvents();
        // As a wait in a test would: what was destroyed is gone from the picture.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool settle(QQuickItem *item, std::chrono::milliseconds bound)
{
    if (!item || !item->window())
        return false;
    QQuickWindow *window = item->window();
    const QDeadlineTimer deadline(bound);
    finishAnimations();
    const bool loaded = QTest::qWaitFor([&] { return !loading(window->contentItem()); }, remainingMs(deadline));
    // What a finished transition or a loaded image changed is laid out
    // before the picture.
    finishAnimations();
    const bool polished = QQuickTest::qWaitForPolish(window, std::max(1, remainingMs(deadline)));
    return loaded && polished;
}

bool save(QQuickItem *item, const QString &folder, const QString &name)
{
    if (!item || !item->window())
        return false;
    const bool settled = settle(item);
    if (!settled)
        qWarning("screenshot %s: the page did not settle", qPrintable(name));
    QDir().mkpath(folder);
    const QImage image = item->window()->grabWindow();
    const bool saved = !image.isNull()
                       && image.save(QDir(folder).filePath(name + QStringLiteral(".png")), "PNG", kPngQuality);
    return settled && saved;
}

} // namespace Shots

void registerShotSupport()
{
    // Transitions, fades and slides are not what these tests look at: they
    // run at kAnimationSpeed times real time, and a shot brings them to
    // their end.
    AnimationJump::instance().setSpeed(kAnimationSpeed);
    static ShotSupport support;
    qmlRegisterSingletonInstance("Lumvaren.TestSupport", 1, 0, "ShotSupport", &support);
}

#include "moc_shotsupport.cpp"
