#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class QProcess;

// One peer as a program of its own, the way ./scripts/run starts it: started
// with its command line, ready once it has printed its ready line, stopped
// when this object goes.
class PeerProgram
{
public:
    enum class Peer {
        Backend,     // lumvaren-backend-peer: "lumvaren-backend-peer listening {...}"
        CoreStandIn, // lumvaren-core-standin: "lumvaren-core-standin ready <socket>"
    };
    enum class Errors {
        Forward, // to this process's error output
        Keep,    // for errorOutput()
    };

    explicit PeerProgram(Peer peer, Errors errors = Errors::Forward);
    ~PeerProgram();
    PeerProgram(const PeerProgram &) = delete;
    PeerProgram &operator=(const PeerProgram &) = delete;

    void start(const QStringList &arguments);
    // The first line the program prints, without its line end: the ready
    // line, once it listens. Empty when it ended first or stayed silent.
    QString waitReady();
    // Waits for the program to end on its own (one that refuses its command
    // line); its exit code, or none when it is still running.
    std::optional<int> waitEnded();
    // What it wrote to its error output so far (with Errors::Keep).
    QByteArray errorOutput();
    // Asks the program to end, and ends it when it does not; true when it
    // ended when asked (or was not running).
    bool stop();

private:
    static constexpr std::chrono::milliseconds kStartTimeout{20000};
    static constexpr std::chrono::milliseconds kStopTimeout{5000};

    Peer m_peer;
    Errors m_errors;
    std::unique_ptr<QProcess> m_process;
};
