// Time from process start to the landing screen's first frame, and peak
// memory, of the app started against the local peers, beside an empty Qt
// Quick window built the same way. Each is started several times; the
// medians are reported with their ratio.
//   build/bench/bench_startup [runs]
// LUMVAREN_BENCH_VERBOSE=1 prints each program's output (the app's start-up
// trace marks); LUMVAREN_BENCH_WRAP runs both under a tool, for example
//   LUMVAREN_BENCH_WRAP="perf record -g -o /tmp/app.data" build/bench/bench_startup 1
// (the figures are then the tool's, not the program's).
#include "peerprocesses.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

struct Sample
{
    double ms = -1;
    double peakKiB = -1;
};

// How long after the first frame the high-water mark is read
// (LUMVAREN_BENCH_SETTLE_MS, 500 by default).
int settleMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("LUMVAREN_BENCH_SETTLE_MS", &ok);
    return ok ? ms : 500;
}

double peakOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').constFirst().toDouble();
    }
    return -1;
}

Sample runOnce(const QString &program, const QProcessEnvironment &env, const QByteArray &marker)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer t;
    t.start();
    // LUMVAREN_BENCH_WRAP runs the program under a tool (for example
    // "perf record -g -o /tmp/app.data"); the tool gets SIGTERM at the end.
    const QStringList wrap = qEnvironmentVariable("LUMVAREN_BENCH_WRAP").split(u' ', Qt::SkipEmptyParts);
    if (wrap.isEmpty())
        p.start(program, {});
    else
        p.start(wrap.constFirst(), wrap.mid(1) + QStringList{program});
    Sample s;
    if (!p.waitForStarted())
        return s;
    QByteArray out;
    while (!out.contains(marker) && p.state() == QProcess::Running && t.elapsed() < 30000) {
        if (p.waitForReadyRead(1000))
            out += p.readAll();
    }
    if (out.contains(marker)) {
        s.ms = double(t.elapsed());
        // Let the first frames settle before reading the high-water mark.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < settleMs() && p.state() == QProcess::Running)
            p.waitForReadyRead(50);
        s.peakKiB = peakOf(p.processId());
    }
    if (qEnvironmentVariableIsSet("LUMVAREN_BENCH_VERBOSE")) {
        out += p.readAll();
        std::fprintf(stderr, "--- %s\n%s\n", qPrintable(program), out.constData());
    }
    if (!wrap.isEmpty()) {
        p.terminate();
        if (p.waitForFinished(10000))
            return s;
    }
    p.kill();
    p.waitForFinished();
    return s;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? -1 : v.at(v.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    QTemporaryDir dir;
    PeerProcesses peers(dir.path());
    QString why;
    if (!peers.start({}, &why)) {
        std::fprintf(stderr, "peers did not start: %s\n", qPrintable(why));
        return 1;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LUMVAREN_SETTINGS"), peers.settingsFile());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));

    QList<double> appMs, appKiB, bareMs, bareKiB;
    for (int i = 0; i < runs; ++i) {
        // Alternate, so both see the same machine load.
        const Sample bare = runOnce(QStringLiteral(LUMVAREN_BARE_BINARY), env, "first frame");
        const Sample shell = runOnce(QStringLiteral(LUMVAREN_APP_BINARY), env, "landing first frame");
        if (bare.ms < 0 || shell.ms < 0) {
            std::fprintf(stderr, "a run did not reach its first frame\n");
            return 1;
        }
        bareMs << bare.ms;
        bareKiB << bare.peakKiB;
        appMs << shell.ms;
        appKiB << shell.peakKiB;
    }
    const double tApp = median(appMs), tBare = median(bareMs), mApp = median(appKiB), mBare = median(bareKiB);
    std::printf("runs: %d (medians)\n", runs);
    std::printf("landing first frame: %.0f ms   bare window: %.0f ms   ratio %.2f\n", tApp, tBare, tApp / tBare);
    std::printf("peak memory:         %.1f MiB  bare window: %.1f MiB  ratio %.2f\n", mApp / 1024, mBare / 1024,
                mApp / mBare);
    return 0;
}
