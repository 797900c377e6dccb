#pragma once

#include "async.h"
#include "startupsteps.h"
#include "utctime.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class ApiClient;

// The start-up sequence of the session: endpoint discovery (with the
// bootstrap prefetch as its probe), the bootstrap when the probe verified
// nothing, then the session check. One runs at a time; one that found a
// usable endpoint holds for 30 s. ApiService owns one, answers for it and
// runs its session steps.
class StartupSequence
{
public:
    static constexpr std::chrono::seconds kRest{30};

    StartupSequence(StartupSteps steps, ApiClient &client);

    // Runs the sequence unless one runs (then joins it) or one that found a
    // usable endpoint ended less than 30 s ago (unless `force`).
    QCoro::Task<> ensure(bool force);
    bool isRunning() const { return static_cast<bool>(m_run); }
    const std::optional<UtcTime> &lastRunAt() const { return m_lastRunAt; }

private:
    QCoro::Task<> run();
    // The discovery's probe: the bootstrap, which may verify the endpoint.
    QCoro::Task<bool> bootstrapDuringDiscovery();

    StartupSteps m_steps;
    ApiClient &m_client;
    std::shared_ptr<Latch> m_run;
    std::optional<UtcTime> m_lastRunAt;
    bool m_verifiedDuringDiscovery = false;
};
