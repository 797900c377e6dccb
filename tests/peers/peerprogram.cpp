/*
 * Drives one child process with blocking waits, so callers need no running event loop. start()
 * replaces the previous process, waitReady() takes the first line of its stdout, and stop() ends
 * it, by force if need be. Before the first start() there is no process, and the other methods
 * accept that.
 */
#include "peerprogram.h"

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>

PeerProgram::PeerProgram(Peer peer, Errors errors) : m_peer(peer), m_errors(errors) {}

PeerProgram::~PeerProgram()
{
    stop();
}

void PeerProgram::start(const QStringList &arguments)
{
    stop();
    // A new QProcess for each run, so unread output of the last one cannot pass for the new ready
    // line.
    m_process = std::make_unique<QProcess>();
    if (m_errors == Errors::Forward)
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that crashes or is killed takes its peers with it, instead of
    // leaving them running (and listening) after it.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process->start(m_peer == Peer::Backend ? QStringLiteral(LUMVAREN_BACKEND_PEER_BINARY)
                                             : QStringLiteral(LUMVAREN_CORE_STANDIN_BINARY),
                     arguments);
}

QString PeerProgram::waitReady()
{
    if (!m_process || !m_process->waitForStarted(static_cast<int>(kStartTimeout.count())))
        return QString();
    // A read may bring only part of a line, hence the loop. The timeout applies to each wait, not
    // to the sum.
    while (!m_process->canReadLine()) {
        if (m_process->state() != QProcess::Running
            || !m_process->waitForReadyRead(static_cast<int>(kStartTimeout.count())))
            return QString();
    }
    return QString::fromUtf8(m_process->readLine()).trimmed();
}

std::optional<int> PeerProgram::waitEnded()
{
    if (!m_process)
        return std::nullopt;
    // waitForFinished() returns false for a process that has already ended, so the state is tested
    // first.
    if (m_process->state() != QProcess::NotRunning
        && !m_process->waitForFinished(static_cast<int>(kStartTimeout.count())))
        return std::nullopt;
    return m_process->exitCode();
}

QByteArray PeerProgram::errorOutput()
{
    return m_process ? m_process->readAllStandardError() : QByteArray();
}

bool PeerProgram::stop()
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return true;
    // Sends SIGTERM on Unix; kill() below cannot be ignored by the program.
    m_process->terminate();
    if (m_process->waitForFinished(static_cast<int>(kStopTimeout.count())))
        return true;
    m_process->kill();
    m_process->waitForFinished();
    return false;
}
