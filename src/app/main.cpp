#include "appstart.h"
#include "startuptrace.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

#include <memory>

int main(int argc, char *argv[])
{
    StartupTrace::begin();

    QGuiApplication app(argc, argv);
    AppStart::setUpApplication();
    std::unique_ptr<QQmlApplicationEngine> engine;
    const auto makeEngine = [&engine] {
        if (!engine)
            engine = std::make_unique<QQmlApplicationEngine>();
        return engine.get();
    };
    if (!AppStart::prepare(makeEngine))
        return 0;
    if (!AppStart::loadWindow(*makeEngine()))
        return 1;
    const int code = QGuiApplication::exec();
    AppStart::finish();
    return code;
}
