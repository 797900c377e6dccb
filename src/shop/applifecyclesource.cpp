/*
 * Turns Qt's state notifications into two edge signals by remembering the last state and emitting
 * only on the change back to active or visible. The application object must exist before the first
 * instance() call, because that call alone runs followApplication(). watchWindow() is called
 * separately and may be called again to switch windows.
 */
#include "applifecyclesource.h"

#include <QGuiApplication>
#include <QWindow>

AppLifecycleSource *AppLifecycleSource::instance()
{
    static AppLifecycleSource *source = [] {
        auto *s = new AppLifecycleSource;
        s->followApplication();
        return s;
    }();
    return source;
}

void AppLifecycleSource::followApplication()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app || m_following)
        return;
    m_following = true;
    m_wasActive = app->applicationState() == Qt::ApplicationActive;
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        const bool active = state == Qt::ApplicationActive;
        if (active && !m_wasActive)
            emit resumed();
        m_wasActive = active;
    });
}

void AppLifecycleSource::watchWindow(QWindow *window)
{
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    if (!window)
        return;
    // A window not yet shown counts as hidden, so its first appearance raises shown.
    m_wasHidden = !window->isVisible() || window->visibility() == QWindow::Minimized;
    connect(window, &QWindow::visibilityChanged, this, [this](QWindow::Visibility visibility) {
        const bool hidden = visibility == QWindow::Hidden || visibility == QWindow::Minimized;
        if (!hidden && m_wasHidden)
            emit shown();
        m_wasHidden = hidden;
    });
}

#include "moc_applifecyclesource.cpp"
