#pragma once

#include <QObject>
#include <QPointer>

class QWindow;

// Tells screens when the user comes back to the application: `resumed` when
// the application becomes active again, `shown` when its window is shown
// again after it was hidden or minimised. One return may raise both. The
// application's source follows QGuiApplication and the first window; tests
// raise the signals themselves.
class AppLifecycleSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The process-wide source that screens use unless given another.
    static AppLifecycleSource *instance();

    // Follow this window's visibility for `shown` (the app sets its window).
    void watchWindow(QWindow *window);

signals:
    void resumed();
    void shown();

private:
    void followApplication();

    QPointer<QWindow> m_window;
    bool m_following = false;
    bool m_wasActive = true;
    bool m_wasHidden = false;
};
