/*
 * Fakes of the account and the tunnel for tests of the connect flow and the dashboard, steered
 * through public fields. The account answers its getters from those fields and records calls to
 * its coroutines, which finish without waiting unless getConfig() is held back until release().
 * The tunnel does not complete a transition by itself: toggle() makes it busy, and the test plays
 * the core's part with setStatus(), whose signal tells listeners to look again.
 */
#pragma once

#include "configtext.h"
#include "dashboardaccount.h"
#include "dashboardtunnel.h"
#include "servicelog.h"

#include <QCoro/QCoroSignal>

#include <functional>
#include <stdexcept>

// The account side as a test sets it up; records what the dashboard asked.
class FakeDashboardAccount final : public DashboardAccount
{
    Q_OBJECT
public:
    using DashboardAccount::DashboardAccount;

    bool api = true;
    bool authenticated = true;
    BackendTrouble backend = BackendTrouble::none;
    bool membership = true;
    bool expired = false;
    bool guest = false;
    Usage usageNow;
    std::optional<bool> cachedExpired = false;
    // Kept as text, not as a date, so a test can also supply an expiry that does not parse.
    std::optional<QString> apiExpiry;
    std::optional<QString> settingsExpiry;
    bool refreshFails = false;
    // Runs inside a refresh that does not fail; a test changes fields here as if the backend had
    // renewed the membership.
    std::function<void()> onRefresh;
    // Runs when the server list is loaded.
    std::function<void()> onLoadServers;
    int serverLoads = 0;
    std::optional<QString> config;
    // Answers of fetchConfig, in turn (the last repeats).
    QList<std::optional<QString>> fetched;
    // getConfig waits for release() while set.
    bool holdConfig = false;

    bool settings = true;
    bool global = false;
    std::optional<QString> zone;
    bool logs = false;

    int refreshes = 0;
    int configReads = 0;
    // The persist argument of each fetchConfig() call, in order. Its length also picks the next
    // answer, so clearing it starts the answers over.
    QList<bool> fetchPersist;
    QStringList saved;

    void release() { emit released(); }

    bool hasApi() const override { return api; }
    bool isAuthenticated() const override { return authenticated; }
    BackendTrouble backendTrouble() const override { return backend; }
    bool isMembership() const override { return membership; }
    bool isExpired() const override { return expired; }
    bool isGuest() const override { return guest; }
    Usage usage() const override { return usageNow; }
    std::optional<bool> isCachedMembershipExpired() const override { return cachedExpired; }
    std::optional<QString> apiExpiredAt() const override { return apiExpiry; }
    QCoro::Task<> refreshMembership() override
    {
        // Counted before the failure, so a refresh that throws shows up in the count too.
        ++refreshes;
        if (refreshFails)
            throw std::runtime_error("membership unavailable");
        if (onRefresh)
            onRefresh();
        co_return;
    }
    QCoro::Task<> loadServers() override
    {
        ++serverLoads;
        if (onLoadServers)
            onLoadServers();
        co_return;
    }
    QCoro::Task<std::optional<QString>> getConfig() override
    {
        ++configReads;
        // Only a call already waiting is woken: a release() sent earlier is lost, and it does not
        // clear holdConfig.
        if (holdConfig)
            co_await qCoro(this, &FakeDashboardAccount::released);
        // Read after the wait, so a configuration set while the call was held is the one returned.
        std::optional<QString> answer = config;
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> fetchConfig(bool persist) override
    {
        // The index is taken before this call is recorded. With two answers, calls one to three
        // use 0, 1 and min(2, 1) = 1, so the second repeats; an empty list gives no configuration.
        const qsizetype i = fetchPersist.size();
        fetchPersist << persist;
        std::optional<QString> answer = fetched.isEmpty() ? std::nullopt : fetched.value(std::min(i, fetched.size() - 1));
        co_return answer;
    }
    QCoro::Task<> saveConfig(QString encoded) override
    {
        saved << encoded;
        co_return;
    }

    bool hasSettings() const override { return settings; }
    std::optional<QString> settingsExpiredAt() const override { return settingsExpiry; }
    bool isRouteModeGlobal() const override { return global; }
    std::optional<QString> selectedZone() const override { return zone; }
    bool showServiceLogs() const override { return logs; }
    // Signals even when the value stays the same, while setSelectedZone() changes its field
    // silently.
    void setRouteModeGlobal(bool g) override
    {
        global = g;
        emit settingsChanged();
    }
    void setSelectedZone(const std::optional<QString> &z) override { zone = z; }

signals:
    void released();
};

// A tunnel that does what the test says: a start or stop makes it busy
// until setStatus() reports the outcome.
class FakeDashboardTunnel final : public DashboardTunnel
{
    Q_OBJECT
public:
    // The log is a child of the tunnel and is deleted with it; m_log does not own it.
    explicit FakeDashboardTunnel(QObject *parent = nullptr) : DashboardTunnel(parent), m_log(new ServiceLog(this)) {}

    // When false, a start is recorded but leaves the tunnel idle, as if refused. A stop still goes
    // through.
    bool acceptStart = true;
    QStringList toggles;  // the configuration of each toggle, in its carried form
    QList<bool> routeModes;
    int logClears = 0;

    // The core reports a status: the transition is over.
    void setStatus(const QString &status, bool busy = false)
    {
        m_status = status;
        m_busy = busy;
        emit changed();
    }

    QString status() const override { return m_status; }
    bool isBusy() const override { return m_busy; }
    bool canToggle() const override
    {
        return !m_busy && m_status != QLatin1String("STARTING") && m_status != QLatin1String("STOPPING");
    }
    QString actionText() const override
    {
        return m_status == QLatin1String("STARTED") ? QStringLiteral("Disconnect") : QStringLiteral("Connect");
    }
    QString stateText() const override
    {
        return m_status == QLatin1String("STARTED") ? QStringLiteral("Connected") : QStringLiteral("Disconnected");
    }
    ServiceLog *logModel() const override { return m_log; }
    // Records the configuration first, a null one as an empty text, then turns busy without
    // touching the status. An accepted start therefore reads as STOPPED and busy until the test
    // calls setStatus().
    QCoro::Task<> toggle(QObject *, Json config) override
    {
        toggles << (config.is_null() ? QString() : ConfigText::encode(config));
        const bool starting = m_status != QLatin1String("STARTED");
        if (!starting || acceptStart) {
            m_busy = true;
            emit changed();
        }
        co_return;
    }
    // The mode is recorded in either case; the result says whether a running tunnel was there to
    // take it.
    QCoro::Task<bool> applyRouteMode(bool global) override
    {
        routeModes << global;
        co_return m_status == QLatin1String("STARTED");
    }
    void clearLogs() override { ++logClears; }
    QString exportServiceLogs() const override { return QStringLiteral("log"); }

private:
    QString m_status = QStringLiteral("STOPPED");
    bool m_busy = false;
    ServiceLog *m_log;
};
