/*
 * Brings the session up once for however many callers ask at the same time. ensure() makes the
 * first caller run the sequence while later ones wait on its latch, and run() goes from storage
 * and access value through discovery and bootstrap to the session check. Errors are logged in
 * run() and not passed on, so the bootstrap window is closed and the latch opened after a failure
 * too.
 */
#include "startupsequence.h"

#include "apiclient.h"
#include "clienterror.h"
#include "clock.h"
#include "sessionlog.h"
#include "startuptrace.h"

StartupSequence::StartupSequence(StartupSteps steps, ApiClient &client) : m_steps(std::move(steps)), m_client(client)
{
}

QCoro::Task<> StartupSequence::ensure(bool force)
{
    if (std::shared_ptr<Latch> running = m_run) {
        co_await running->wait();
        co_return;
    }
    if (!force && m_lastRunAt) {
        const auto age = Clock::instance().wallNow() - *m_lastRunAt;
        // An age of 10 s with a usable endpoint returns here; 30 s, or a negative age from a clock
        // set back, runs the sequence again.
        if (age >= UtcTime::Duration::zero() && age < kRest && !m_client.isEndpointUnavailable())
            co_return;
    }
    auto latch = std::make_shared<Latch>();
    m_run = latch;
    co_await run();
    // Cleared before the latch opens, so a resumed waiter no longer sees isRunning() true.
    if (m_run == latch)
        m_run.reset();
    latch->open();
}

QCoro::Task<bool> StartupSequence::bootstrapDuringDiscovery()
{
    BootstrapResult result;
    try {
        result = co_await m_client.bootstrap(true);
    } catch (const std::exception &) {
        result.verified = false; // a probe that fails has verified nothing
    }
    m_verifiedDuringDiscovery = result.verified;
    co_return result.verified;
}

QCoro::Task<> StartupSequence::run()
{
    StartupTrace::mark(QStringLiteral("start-up sequence begin"));
    std::optional<QString> failure;
    try {
        m_steps.ensureInitialized();
        m_steps.pushToken();
        m_client.beginBootstrapWindow();
        m_verifiedDuringDiscovery = false;
        EndpointProbe probe = [this](QString) { return bootstrapDuringDiscovery(); };
        co_await m_client.discoverWithProbe(std::move(probe));
        if (m_client.hasEndpoint() && !m_client.network().isUnavailable()) {
            // A probe that verified the endpoint has already done the bootstrap, so it is not
            // asked for twice.
            if (!m_verifiedDuringDiscovery)
                co_await m_client.bootstrap(false);
            StartupTrace::mark(QStringLiteral("endpoint settled"));
            // Released before the session check, so that the waiters are not held up by it.
            m_client.releaseBootstrapWaiters();
            co_await m_steps.refreshSession(true);
            StartupTrace::mark(QStringLiteral("session refreshed"));
            if (!m_client.isEndpointUnavailable())
                m_lastRunAt = Clock::instance().wallNow();
        }
    } catch (const std::exception &e) {
        failure = ClientError::describe(e);
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (failure)
        logSessionWarning(QStringLiteral("[ApiService] Start-up sequence error: ") + *failure);
    m_client.endBootstrapWindow();
}
