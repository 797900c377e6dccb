/*
 * Runs the landing screen's start-up stages as coroutines and decides when to move on to the
 * dashboard. After the window's first frame, runStages() reads the engine state, then either skips
 * ahead on cached data or waits for start-up within a limit, and ends in leave(). leave() only
 * announces the departure; fadeFinished() does the navigation. The screen and the checks can both
 * be destroyed during a wait, so the coroutines hold them by QPointer and test them again after
 * resuming.
 */
#include "landingstate.h"

#include "approuter.h"
#include "async.h"
#include "startuptrace.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

using namespace std::chrono_literals;

namespace landing_detail {

void markIfMounted(const QPointer<LandingState> &screen, const QString &id)
{
    if (screen)
        screen->markReady(id);
}

// One start-up run that several waiters share: the landing screen waits for it
// within its limit, the background continuation to its end.
struct SharedRun
{
    Latch done;
    bool ok = false;
};

// Takes the pointer by value so that the coroutine's own frame keeps the run alive while it waits.
QCoro::Task<bool> waitForRun(std::shared_ptr<SharedRun> run)
{
    co_await run->done.wait();
    co_return run->ok;
}

QCoro::Task<> driveRun(QPointer<LandingChecks> checks, std::shared_ptr<SharedRun> run)
{
    bool ok = false;
    // With the checks gone the run still ends, as failed; otherwise its waiters would never
    // resume.
    if (checks)
        ok = co_await checks->runStartup();
    // The result must be stored before the latch opens, because waiters read it as soon as they
    // resume.
    run->ok = ok;
    run->done.open();
}

// The account stage; it outlives the screen when it was started in the
// background, and its marks then do nothing. Every failure and time-out is
// swallowed; an operation that timed out runs on.
QCoro::Task<> accountStage(QPointer<LandingState> screen, QPointer<LandingChecks> checks)
{
    if (!checks || checks->isApiUnavailable())
        co_return;
    // Set before the session check, so this mark does not say that a user is signed in.
    markIfMounted(screen, QStringLiteral("account"));

    const std::optional<bool> auth = co_await Async::withTimeLimit(checks->checkAuthQuick(), LandingState::kAuthLimit);
    if (!checks)
        co_return;
    // A guest is set up only when the check ended and found nobody signed in. A time-out or a
    // failed check gives false here and skips it.
    if (auth.value_or(false) && !checks->isAuthenticated()) {
        co_await Async::withTimeLimit(checks->bootstrapGuestSilently(), LandingState::kGuestLimit);
        if (!checks)
            co_return;
    }
    co_await Async::withTimeLimit(checks->loadShop(), LandingState::kShopLimit);
    // Asks for the data itself, not for the load's result, so data already held counts even if the
    // load timed out.
    if (checks && checks->hasProductsAndBonuses())
        markIfMounted(screen, QStringLiteral("privacy"));
}

// Start-up to its end, then the account stage: the background part of a
// skip-ahead or of a start-up that ran over its limit.
QCoro::Task<> finishInBackground(QPointer<LandingState> screen, QPointer<LandingChecks> checks,
                                 std::shared_ptr<SharedRun> run)
{
    // The result is ignored: the account stage follows a failed start-up too, and ends by itself
    // if the API is unavailable.
    co_await waitForRun(run);
    co_await accountStage(screen, checks);
}

} // namespace landing_detail

using namespace landing_detail;

LandingState::LandingState(QObject *parent) : QObject(parent) {}

LandingState::~LandingState() = default;

QStringList LandingState::checkIds()
{
    return {QStringLiteral("app"), QStringLiteral("account"), QStringLiteral("privacy"), QStringLiteral("simulation")};
}

// Answers at once from what is loaded now, while canSkipAhead() first waits for the settings.
bool LandingState::opensOnDashboard(const LandingChecks *checks)
{
    return checks && checks->hasApiProvider() && checks->hasRestoredSession() && checks->hasSettingsProvider()
           && checks->hasCachedMembership();
}

QString LandingState::versionLabel() const
{
    return m_checks && m_checks->hasSettingsProvider() ? m_checks->versionLabel() : QString();
}

void LandingState::setRouter(AppRouter *router)
{
    if (m_router == router)
        return;
    m_router = router;
    emit routerChanged();
}

// runStages() copies this pointer when it begins, so checks set later do not reach its engine and
// start-up steps.
void LandingState::setChecks(LandingChecks *checks)
{
    if (m_checks == checks)
        return;
    m_checks = checks;
    emit checksChanged();
    emit readyChanged();
}

void LandingState::markReady(const QString &id)
{
    // Ids do get marked twice: after a skip-ahead the background account stage marks "account"
    // again, and no second signal is sent.
    if (m_ready.contains(id))
        return;
    m_ready.append(id);
    emit readyChanged();
}

void LandingState::leave()
{
    // A repeated call replaces the waiting timer, so at most one is pending.
    delete m_pendingTimer;
    // Zero delay: the navigation happens outside the caller's chain.
    m_pendingTimer = new Timer(this);
    m_pendingTimer->setSingleShot(true);
    connect(m_pendingTimer, &Timer::timeout, this, [this] {
        // The timer is still emitting its signal here, so it cannot be deleted directly.
        m_pendingTimer->deleteLater();
        m_pendingTimer = nullptr;
        if (m_leaving)
            return;
        if (m_behindDashboard)
            qInfo().noquote() << "[Landing] checks passed behind the dashboard:" << m_ready.join(QStringLiteral(", "));
        else
            qInfo().noquote() << "[Landing] leaving; ready:" << m_ready.join(QStringLiteral(", "))
                              << (m_checks ? "" : "(no state holders)");
        m_leaving = true;
        emit leavingChanged();
    });
    m_pendingTimer->start(0ms);
}

void LandingState::fadeFinished()
{
    // Behind the dashboard there must be no navigation: go() would replace whatever page the user
    // has opened meanwhile.
    if (!m_leaving || m_behindDashboard)
        return;
    if (m_router)
        m_router->go(QStringLiteral("/dashboard"));
    emit left();
}

void LandingState::startAfterFirstFrame(QQuickItem *item)
{
    if (m_started)
        return;
    m_started = true;
    QQuickWindow *window = item ? item->window() : nullptr;
    auto begin = [this] {
        // More than one frame may already be queued when the first one
        // disconnects: only the first starts the stages.
        if (m_stagesStarted)
            return;
        m_stagesStarted = true;
        if (!m_behindDashboard)
            StartupTrace::mark(QStringLiteral("landing first frame"));
        runStages();
    };
    // Without a window no frame will ever come, so the stages start now.
    if (!window) {
        begin();
        return;
    }
    // The handle exists only once connect() has returned, yet the lambda needs it to disconnect;
    // the shared pointer bridges that. The connection is queued because frameSwapped can come from
    // the render thread, and the stages belong on this object's thread.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(window, &QQuickWindow::frameSwapped, this, [once, begin] {
        QObject::disconnect(*once);
        begin();
    }, Qt::QueuedConnection);
}

QCoro::Task<bool> LandingState::canSkipAhead()
{
    QPointer<LandingChecks> checks = m_checks;
    if (!checks || !checks->hasRestoredSession() || !checks->hasSettingsProvider())
        co_return false;
    // The cached membership is worth asking about only after the settings have loaded; running out
    // of time means the normal path.
    const std::optional<bool> loaded = co_await Async::withTimeLimit(checks->settingsLoaded(), kSettingsLimit);
    if (!checks || !loaded.value_or(false))
        co_return false;
    co_return checks->hasCachedMembership();
}

QCoro::Task<> LandingState::runAccountStage()
{
    co_await accountStage(QPointer<LandingState>(this), m_checks);
}

QCoro::Task<> LandingState::runStages()
{
    QPointer<LandingState> self(this);
    QPointer<LandingChecks> checks = m_checks;
    markReady(QStringLiteral("app"));

    if (checks && checks->hasKorrinProvider()) {
        const bool answered = co_await checks->readKorrinState();
        if (!self)
            co_return;
        // A failed read sets neither the flag nor the mark. None of these outcomes keeps the
        // screen from leaving.
        if (answered && checks && !checks->isKorrinReachable()) {
            m_engineUnreachable = true;
            emit readyChanged();
        } else if (answered) {
            markReady(QStringLiteral("simulation"));
        }
    }

    const bool haveAccount = checks && checks->hasApiProvider();
    if (haveAccount) {
        const bool skip = co_await canSkipAhead();
        if (!self)
            co_return;
        // The cached data is enough to mark both stages before the network has answered. leave()
        // only starts a timer, so the background run below is under way before the departure is
        // announced.
        if (skip) {
            markReady(QStringLiteral("account"));
            markReady(QStringLiteral("privacy"));
            leave();
            auto run = std::make_shared<SharedRun>();
            driveRun(checks, run);
            finishInBackground(self, checks, run);
            co_return;
        }
    }
    if (!self)
        co_return;

    if (haveAccount && checks) {
        auto run = std::make_shared<SharedRun>();
        driveRun(checks, run);
        // The limit ends this wait, not the start-up: driveRun() holds the operation and later
        // opens the latch for the background part.
        const std::optional<bool> inTime = co_await Async::withTimeLimit(waitForRun(run), kStartupLimit);
        if (!self)
            co_return;
        // Three outcomes: no value means over the limit, true goes on to the account stage, and
        // false skips that stage and leaves straight away.
        if (!inTime) {
            qInfo().noquote() << "[Landing] start-up still running after" << kStartupLimit.count()
                              << "ms; going on, the rest finishes in the background";
            finishInBackground(self, checks, run);
        } else if (*inTime) {
            co_await accountStage(self, checks);
            if (!self)
                co_return;
        }
    }
    // Also reached without state holders or after a failed start-up, so the landing screen does
    // not hold the user back.
    leave();
}

#include "moc_landingchecks.cpp"
#include "moc_landingstate.cpp"
