// Test helpers for the UI kit's QML tests: the process runs on a fake clock
// that the tests move forward through the TestClock singleton, with the
// icon fonts and the controls style the app uses.
#include "appicons.h"
#include "focusringkeeper.h"
#include "fakeclock.h"

#include <QQmlEngine>
#include <QQuickStyle>
#include <QQmlContext>
#include <QQmlEngine>

using namespace std::chrono_literals;

namespace {

class TestClock : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void advance(int ms) { clock()->advance(std::chrono::milliseconds(ms)); }
    Q_INVOKABLE double now() const { return double(clock()->monotonicNow().count()); }

    static FakeClock *clock()
    {
        static FakeClock *c = new FakeClock; // installed for the whole run
        return c;
    }
};

} // namespace

void lumvarenQmlTestSetup(QQmlEngine *engine)
{
    Q_UNUSED(engine)
    TestClock::clock();
    static bool registered = false;
    if (!registered) {
        registered = true;
        // As the app does before its first view.
        AppIcons::loadFonts();
        FocusRingKeeper::install();
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        static TestClock instance;
        qmlRegisterSingletonInstance("Lumvaren.Test", 1, 0, "TestClock", &instance);
    }
}

#include "qmltestsetup.moc"
