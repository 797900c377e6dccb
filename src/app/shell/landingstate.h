#pragma once

#include "approuter.h"
#include "clock.h"
#include "landingchecks.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// The landing screen's state: runs the staged start-up checks, marks each as
// it passes and leaves for "/dashboard" (after a 420 ms fade the view plays).
// A returning user with a restored session and a cached membership skips
// ahead at once; a slow backend is waited for only within fixed limits, after
// which the work goes on in the background. Times follow the process clock.
//
// The same stages also run with no screen at all, behind the dashboard, when
// the start opens there directly (see opensOnDashboard): then nothing fades,
// nothing navigates and no landing frame is marked.
class LandingState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    /// Ids of the checks that have passed ("app", "simulation", "account", "privacy").
    Q_PROPERTY(QStringList ready READ ready NOTIFY readyChanged)
    /// The connection engine's check found no core answering.
    Q_PROPERTY(bool engineUnreachable READ engineUnreachable NOTIFY readyChanged)
    /// The ids in the order the screen shows them.
    Q_PROPERTY(QStringList checkIds READ checkIds CONSTANT)
    /// "v" and the version, or empty.
    Q_PROPERTY(QString versionLabel READ versionLabel NOTIFY readyChanged)
    /// True from the moment the fade-out should run.
    Q_PROPERTY(bool leaving READ leaving NOTIFY leavingChanged)
    /// The router the screen leaves through; the process-wide one unless set.
    Q_PROPERTY(AppRouter *router READ router WRITE setRouter NOTIFY routerChanged)
    /// What the stages ask of the state holders.
    Q_PROPERTY(LandingChecks *checks READ checks WRITE setChecks NOTIFY checksChanged)

public:
    static constexpr std::chrono::milliseconds kStartupLimit{8000};
    static constexpr std::chrono::milliseconds kAuthLimit{8000};
    static constexpr std::chrono::milliseconds kGuestLimit{10000};
    static constexpr std::chrono::milliseconds kShopLimit{8000};
    static constexpr std::chrono::milliseconds kSettingsLimit{1500};

    explicit LandingState(QObject *parent = nullptr);
    ~LandingState() override;

    // Whether the start can open on "/dashboard" without showing this
    // screen: a session restored from storage and a cached membership, both
    // known as soon as the state holders exist. The skip-ahead of the stages
    // would leave at once for such a user anyway.
    static bool opensOnDashboard(const LandingChecks *checks);

    // The stages run behind a page already shown: leaving only logs what
    // passed, and the first frame is not the landing's.
    bool behindDashboard() const { return m_behindDashboard; }
    void setBehindDashboard(bool behind) { m_behindDashboard = behind; }

    QStringList ready() const { return m_ready; }
    static QStringList checkIds();
    bool leaving() const { return m_leaving; }
    bool engineUnreachable() const { return m_engineUnreachable; }
    QString versionLabel() const;

    AppRouter *router() const { return m_router; }
    void setRouter(AppRouter *router);
    LandingChecks *checks() const { return m_checks; }
    void setChecks(LandingChecks *checks);

    // Adds a passed check (once; a check never goes back to waiting).
    Q_INVOKABLE void markReady(const QString &id);
    // Schedules the fade-out and the move to "/dashboard"; a second call before
    // the scheduled step replaces the first.
    Q_INVOKABLE void leave();
    // The view reports the end of its fade-out; then the router goes on.
    Q_INVOKABLE void fadeFinished();
    // Marks "landing first frame" after the next frame of `item`'s window and
    // then runs the stages.
    Q_INVOKABLE void startAfterFirstFrame(QQuickItem *item);

    // The staged checks; nobody awaits them.
    QCoro::Task<> runStages();
    QCoro::Task<bool> canSkipAhead();
    QCoro::Task<> runAccountStage();

signals:
    void readyChanged();
    void leavingChanged();
    void routerChanged();
    void checksChanged();
    // The screen went on to "/dashboard".
    void left();

private:
    QStringList m_ready;
    bool m_leaving = false;
    bool m_started = false;       // waiting for the first frame
    bool m_stagesStarted = false; // the stages run (once per screen)
    bool m_engineUnreachable = false;
    bool m_behindDashboard = false;
    QPointer<AppRouter> m_router;
    QPointer<LandingChecks> m_checks;
    Timer *m_pendingTimer = nullptr;
};
