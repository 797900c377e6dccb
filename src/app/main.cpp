/*
 * Runs start-up in order, then the event loop, whose exit code becomes the process's own.
 */
#include "appstart.h"
#include "startuptrace.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char *argv[])
{
    StartupTrace::begin();

    QGuiApplication app(argc, argv);
    AppStart::setUpApplication();
    // Declared after app, so it is destroyed before it.
    QQmlApplicationEngine engine;
    AppStart::preloadWindow(engine);
    if (!AppStart::prepare())
        return 0;
    if (!AppStart::loadWindow(engine))
        return 1;
    const int code = QGuiApplication::exec();
    AppStart::finish();
    return code;
}
