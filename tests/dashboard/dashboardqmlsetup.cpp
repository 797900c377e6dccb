// Test helpers for the dashboard page in Qt Quick: the page's screens find a
// fake account and a fake tunnel that the tests drive through the
// TestDashboard singleton; screenshots go to the build folder.
#include "appicons.h"
#include "focusringkeeper.h"
#include "connectionvisuals.h"
#include "dashboardfakes.h"
#include "dashboardscreen.h"
#include "fakeclock.h"
#include "serverpickerfakes.h"

#include <QDir>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQmlContext>
#include <QQmlEngine>

namespace {

// The fakes are members so that the setup can hand their addresses to DashboardScreen: what a test
// changes through an invokable is what the screens read. A write to a plain field notifies nobody,
// so the invokables that assign one emit the matching signal afterwards.
class TestDashboard : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString screenshotDir READ screenshotDir CONSTANT)
public:
    FakeDashboardAccount account;
    FakeDashboardTunnel tunnel;
    FakeServerPickerSource servers;

    TestDashboard()
    {
        // Eight servers in seven countries: JP comes twice, so the list holds a duplicate country.
        // SG is in the list and blocked, so selecting it falls back to the automatic zone.
        servers.list = FakeServerPickerSource::serversOf(
            {QStringLiteral("US"), QStringLiteral("JP"), QStringLiteral("DE"), QStringLiteral("JP"),
             QStringLiteral("GB"), QStringLiteral("FR"), QStringLiteral("SG"), QStringLiteral("AT")});
        servers.blocked = {QStringLiteral("SG")};
    }
    Q_INVOKABLE QString zoneLabel() const { return servers.label; }
    Q_INVOKABLE bool autoZone() const { return servers.autoZone; }
    Q_INVOKABLE void resetZone()
    {
        // The fields are set directly because selectZone would add an entry to zoneCalls. The
        // signal comes last, so listeners read the finished state.
        servers.autoZone = true;
        servers.label = QStringLiteral("Auto");
        servers.zoneCalls.clear();
        emit servers.changed();
    }

    QString screenshotDir() const { return QStringLiteral(LUMVAREN_SCREENSHOT_DIR); }

    Q_INVOKABLE void setStatus(const QString &status, bool busy) { tunnel.setStatus(status, busy); }
    Q_INVOKABLE void setGuest(bool guest)
    {
        account.guest = guest;
        emit account.accountChanged();
    }
    Q_INVOKABLE void setUsage(bool warning, bool overQuota, int usedGb, int capGb)
    {
        account.usageNow = {warning, overQuota, usedGb, capGb};
        emit account.accountChanged();
    }
    Q_INVOKABLE void setServiceLogs(bool on)
    {
        account.logs = on;
        emit account.settingsChanged();
    }
    Q_INVOKABLE void addLogLines(const QStringList &lines)
    {
        for (const QString &line : lines)
            tunnel.logModel()->appendText(line + QLatin1Char('\n'));
    }
    // An empty base restores the built-in pose images.
    Q_INVOKABLE void setPoseBase(const QString &base) { ConnectionVisuals::setPoseBase(base); }
    Q_INVOKABLE bool routeModeGlobal() const { return account.global; }
    Q_INVOKABLE void setRouteModeGlobal(bool global) { account.setRouteModeGlobal(global); }
    Q_INVOKABLE bool stallDialogOpen() const { return DashboardScreen::stallDialogOpen(); }
    // Moves the process clock that the screen's timers run on.
    Q_INVOKABLE void advance(int ms) { clock()->advance(std::chrono::milliseconds(ms)); }

    static FakeClock *clock()
    {
        // Made on the first call and kept for the rest of the process, so each caller moves the
        // same clock.
        static FakeClock *c = new FakeClock;
        return c;
    }
};

} // namespace

void lumvarenQmlTestSetup(QQmlEngine *engine)
{
    Q_UNUSED(engine)
    static bool ready = false;
    // The registrations and the style are process-wide, so a second engine must not repeat them.
    if (ready)
        return;
    ready = true;
    TestDashboard::clock();
    AppIcons::loadFonts();
    FocusRingKeeper::install();
    // The style has to be chosen before any QML that imports Qt Quick Controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QDir().mkpath(QStringLiteral(LUMVAREN_SCREENSHOT_DIR));
    // Static, because the screen hooks and the QML registration below keep using its address after
    // this function returns.
    static TestDashboard instance;
    DashboardScreen::setAppAccount(&instance.account);
    DashboardScreen::setAppTunnel(&instance.tunnel);
    DashboardScreen::setAppServerSource(&instance.servers);
    qmlRegisterSingletonInstance("Lumvaren.Test", 1, 0, "TestDashboard", &instance);
}

#include "dashboardqmlsetup.moc"
#include "moc_dashboardfakes.cpp"
