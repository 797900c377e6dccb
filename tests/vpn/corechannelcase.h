#pragma once

#include "corestandincase.h"
#include "settle.h"
#include "korrinchannel.h"
#include "taskrunner.h"

#include <QDebug>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

// A test case with the core stand-in in this process and the client's channel
// to it: the stand-in listens with a scenario, the channel is made when the
// case asks, and the fake clock moves in steps that let the socket talk.
class CoreChannelCase : public CoreStandInCase
{
protected:
    std::unique_ptr<KorrinChannel> m_channel;

    // The stand-in listens at socketPath() with a scenario given as JSON text.
    bool listen(const QByteArray &scenario)
    {
        QString why;
        const auto s = CoreScenario::fromText(scenario, &why);
        if (!s || !m_core->listen(socketPath(), &why)) {
            qWarning() << why;
            return false;
        }
        m_core->setScenario(*s);
        return true;
    }

    void makeChannel() { m_channel = std::make_unique<KorrinChannel>(socketPath()); }

    // Runs a task that needs socket I/O only.
    template<typename T>
    std::optional<T> run(QCoro::Task<T> task)
    {
        TaskWatch<T> watch(std::move(task));
        if (!settle([&] { return watch.done(); }) || watch.failed())
            return std::nullopt;
        return watch.value();
    }

    bool waitListening()
    {
        return settle([&] { return m_channel->isListening() && m_core->listenerCount() == 1; });
    }

    // Moves the fake clock in steps, letting the socket talk after each.
    void advance(std::chrono::milliseconds by, std::chrono::milliseconds step = std::chrono::milliseconds(100))
    {
        for (auto done = std::chrono::milliseconds(0); done < by; done += step) {
            m_clock->advance(std::min(step, by - done));
            settleQuiet(std::chrono::milliseconds(5));
        }
    }

    void setUpChannelCase() { setUpStandIn(); }

    // The channel goes first, then the stand-in, its sockets, the clock.
    void tearDownChannelCase()
    {
        m_channel.reset();
        tearDownStandIn();
    }
};
