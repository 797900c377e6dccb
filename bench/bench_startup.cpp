// Start-up of the app beside two floors built the same way, in one run,
// paired: each round starts an empty Qt Quick window, a small Qt Quick
// Controls page (bench_floorpage: the least any real page costs) and the app
// against the local peers, in a rotating order so all see the same machine.
// Reported, as medians with their spread (min-max over the rounds):
// - the landing screen's first frame and peak memory, over the floor page's;
// - the dashboard's first frame on a first start (a guest account, the
//   landing's checks), and over the floor page;
// - the dashboard's first frame on a restored session (the same user's next
//   start), over the floor page.
//   build/bench/bench_startup [--before <another build's lumvaren>] [rounds]
// --before (or LUMVAREN_BENCH_BASELINE_APP) adds that program's landing,
// first-start and restored-session dashboards to every round, for a
// before/after in one run.
// A restored session keeps its token in the credential store: the benchmark
// runs itself under scripts/with-credential-store (which starts a private
// store only when none is reachable), and a restored start of this build
// that still shows the landing ends the run with an error instead of being
// counted as a restored session.
// LUMVAREN_BENCH_VERBOSE=1 prints each program's output (the app's start-up
// trace marks); LUMVAREN_BENCH_MAPS=<folder> keeps their memory maps at the
// mark; LUMVAREN_BENCH_WRAP runs the programs under a tool, for example
//   LUMVAREN_BENCH_WRAP="perf record -g -o /tmp/app.data" build/bench/bench_startup 1
// (the figures are then the tool's, not the program's).
#include "peerprocesses.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <vector>

namespace {

struct Sample
{
    double ms = -1;
    double peakKiB = -1;      // high-water mark when the mark was read
    double settledKiB = -1;   // and once the first frames settled
    double uiCpuMs = -1;      // the main (UI) thread's CPU time when the mark was read
    bool landingShown = false; // the program logged the landing's first frame
};

// The high-water mark is read as soon as the program reports its first frame
// and once more this long after (LUMVAREN_BENCH_SETTLE_MS, 500 by default),
// when the page's later work (the checks, the requests) has added its part.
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

// CPU time of the program's main thread so far: on a busy machine it moves
// far less than the wall-clock figures.
double uiThreadCpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const double ns = stat.readAll().split(' ').constFirst().toDouble(&ok);
    return ok ? ns / 1e6 : -1;
}

// LUMVAREN_BENCH_MAPS=<folder> keeps each program's memory map at its mark
// (/proc/<pid>/smaps, one file per program and mark, the last round's), to
// see what the resident memory is made of.
void keepMemoryMap(qint64 pid, const QString &program, const QByteArray &marker)
{
    const QString folder = qEnvironmentVariable("LUMVAREN_BENCH_MAPS");
    if (folder.isEmpty())
        return;
    QFile maps(QStringLiteral("/proc/%1/smaps").arg(pid));
    const QString name = QFileInfo(program).fileName() + u'-' + QString::fromLatin1(marker).replace(u' ', u'-');
    QFile copy(folder + u'/' + name + QStringLiteral(".smaps"));
    if (maps.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
        copy.write(maps.readAll());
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
        s.landingShown = out.contains("landing first frame");
        s.peakKiB = peakOf(p.processId());
        s.uiCpuMs = uiThreadCpuMs(p.processId());
        keepMemoryMap(p.processId(), program, marker);
        // Let the first frames settle before reading the high-water mark.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < settleMs() && p.state() == QProcess::Running)
            p.waitForReadyRead(50);
        s.settledKiB = peakOf(p.processId());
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

struct Spread
{
    double median = -1, min = -1, max = -1;
};

Spread spreadOf(QList<double> v)
{
    Spread s;
    if (v.isEmpty())
        return s;
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    s.median = n % 2 ? v.at(n / 2) : (v.at(n / 2 - 1) + v.at(n / 2)) / 2;
    s.min = v.constFirst();
    s.max = v.constLast();
    return s;
}

void report(const char *what, const QList<double> &values, const char *unit, double scale = 1)
{
    const Spread s = spreadOf(values);
    std::printf("  %-44s %8.*f %s  (%.*f-%.*f)\n", what, scale == 1 ? 0 : 1, s.median / scale, unit,
                scale == 1 ? 0 : 1, s.min / scale, scale == 1 ? 0 : 1, s.max / scale);
}

void reportRatio(const char *what, const QList<double> &ratios)
{
    const Spread s = spreadOf(ratios);
    std::printf("  %-44s %8.2fx    (%.2f-%.2f)\n", what, s.median, s.min, s.max);
}

double loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').constFirst().toDouble() : -1;
}

// Runs the benchmark again under the credential store wrapper, once; returns
// only when that fails.
void reexecWithCredentialStore(char *argv[])
{
    static const char kInside[] = "LUMVAREN_BENCH_CREDENTIAL_STORE";
    if (qEnvironmentVariableIsSet(kInside))
        return;
    qputenv(kInside, "1");
    std::vector<char *> args{const_cast<char *>(LUMVAREN_CREDENTIAL_WRAPPER)};
    for (char **a = argv; *a; ++a)
        args.push_back(*a);
    args.push_back(nullptr);
    ::execv(args.front(), args.data());
    std::perror("bench_startup: running under the credential store wrapper");
}

} // namespace

int main(int argc, char *argv[])
{
    reexecWithCredentialStore(argv);
    QCoreApplication app(argc, argv);
    QString baseline = qEnvironmentVariable("LUMVAREN_BENCH_BASELINE_APP");
    int rounds = 11;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--before") && i + 1 < args.size()) {
            baseline = args.at(++i);
        } else if (bool ok = false; args.at(i).toInt(&ok) > 0 && ok) {
            rounds = args.at(i).toInt();
        } else {
            std::fprintf(stderr, "usage: bench_startup [--before <another build's lumvaren>] [rounds]\n");
            return 2;
        }
    }
    if (!baseline.isEmpty() && !QFileInfo(baseline).isExecutable()) {
        std::fprintf(stderr, "bench_startup: %s is not a program\n", qPrintable(baseline));
        return 2;
    }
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

    // Each app start gets preferences and a cache of its own, as on a fresh
    // install; a restored session reuses those of the first start just
    // before it.
    int configs = 0;
    const auto freshConfig = [&] {
        QProcessEnvironment e = env;
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config-%1").arg(++configs)));
        e.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache-%1").arg(configs)));
        return e;
    };

    QList<double> bareMs, bareKiB, floorMs, floorKiB, landingMs, landingKiB, dashMs, restoredMs, restoredKiB, baselineMs;
    QList<double> baselineRestoredMs, baselineRestoredOverFloor, baselineLandingMs, baselineLandingKiB;
    QList<double> baselineLandingOverFloor, baselineLandingMemOverFloor, baselineMinusLanding;
    QList<double> floorCpu, landingCpu, dashCpu, restoredCpu, baselineLandingCpu, baselineCpu, baselineRestoredCpu;
    QList<double> floorSettledKiB, landingSettledKiB, restoredSettledKiB, baselineLandingSettledKiB;
    QList<double> landingOverFloor, landingMemOverFloor, dashOverFloor, restoredOverFloor, baselineMinusDash;
    const double loadBefore = loadAverage();
    for (int round = 0; round < rounds; ++round) {
        Sample bare, floorPage, landing, dash, restored, beforeLanding, before, beforeRestored;
        QProcessEnvironment dashEnv;
        const std::function<bool()> steps[] = {
            [&] { return (bare = runOnce(QStringLiteral(LUMVAREN_BARE_BINARY), env, "first frame")).ms >= 0; },
            [&] { return (floorPage = runOnce(QStringLiteral(LUMVAREN_FLOOR_BINARY), env, "first frame")).ms >= 0; },
            [&] {
                return (landing = runOnce(QStringLiteral(LUMVAREN_APP_BINARY), freshConfig(), "landing first frame")).ms >= 0;
            },
            [&] {
                // The first start, then the same user's next start.
                dashEnv = freshConfig();
                if ((dash = runOnce(QStringLiteral(LUMVAREN_APP_BINARY), dashEnv, "dashboard first frame")).ms < 0)
                    return false;
                if ((restored = runOnce(QStringLiteral(LUMVAREN_APP_BINARY), dashEnv, "dashboard first frame")).ms < 0)
                    return false;
                // A start that went through the landing again is a second
                // first start, not a restored session (most often: no
                // credential store kept the session token).
                if (restored.landingShown) {
                    std::fprintf(stderr, "the restored session showed the landing: was the session token kept?\n");
                    return false;
                }
                return true;
            },
            [&] {
                if (baseline.isEmpty())
                    return true;
                if ((beforeLanding = runOnce(baseline, freshConfig(), "landing first frame")).ms < 0)
                    return false;
                const QProcessEnvironment baselineEnv = freshConfig();
                if ((before = runOnce(baseline, baselineEnv, "dashboard first frame")).ms < 0)
                    return false;
                return (beforeRestored = runOnce(baseline, baselineEnv, "dashboard first frame")).ms >= 0;
            },
        };
        constexpr int kSteps = int(std::size(steps));
        for (int i = 0; i < kSteps; ++i) {
            if (!steps[(i + round) % kSteps]()) {
                std::fprintf(stderr, "round %d: a program did not reach its mark (step %d)\n", round + 1,
                             (i + round) % kSteps);
                return 1;
            }
        }
        bareMs << bare.ms;
        bareKiB << bare.peakKiB;
        floorMs << floorPage.ms;
        floorKiB << floorPage.peakKiB;
        floorSettledKiB << floorPage.settledKiB;
        floorCpu << floorPage.uiCpuMs;
        landingCpu << landing.uiCpuMs;
        dashCpu << dash.uiCpuMs;
        restoredCpu << restored.uiCpuMs;
        landingSettledKiB << landing.settledKiB;
        restoredSettledKiB << restored.settledKiB;
        landingMs << landing.ms;
        landingKiB << landing.peakKiB;
        dashMs << dash.ms;
        restoredMs << restored.ms;
        restoredKiB << restored.peakKiB;
        landingOverFloor << landing.ms / floorPage.ms;
        landingMemOverFloor << landing.peakKiB / floorPage.peakKiB;
        dashOverFloor << dash.ms / floorPage.ms;
        restoredOverFloor << restored.ms / floorPage.ms;
        if (!baseline.isEmpty()) {
            baselineLandingMs << beforeLanding.ms;
            baselineLandingKiB << beforeLanding.peakKiB;
            baselineLandingSettledKiB << beforeLanding.settledKiB;
            baselineMinusLanding << beforeLanding.ms - landing.ms;
            baselineLandingOverFloor << beforeLanding.ms / floorPage.ms;
            baselineLandingMemOverFloor << beforeLanding.peakKiB / floorPage.peakKiB;
            baselineLandingCpu << beforeLanding.uiCpuMs;
            baselineCpu << before.uiCpuMs;
            baselineRestoredCpu << beforeRestored.uiCpuMs;
            baselineMs << before.ms;
            baselineMinusDash << before.ms - dash.ms;
            baselineRestoredMs << beforeRestored.ms;
            baselineRestoredOverFloor << beforeRestored.ms / floorPage.ms;
        }
    }
    std::printf("rounds: %d, paired; medians (min-max); load average %.2f before, %.2f after\n", rounds, loadBefore,
                loadAverage());
    if (!baseline.isEmpty())
        std::printf("baseline build: %s\n", qPrintable(baseline));
    std::printf("first frame\n");
    report("empty window", bareMs, "ms");
    report("floor page", floorMs, "ms");
    report("landing", landingMs, "ms");
    if (!baseline.isEmpty())
        report("landing, baseline build", baselineLandingMs, "ms");
    if (!baseline.isEmpty())
        report("  baseline minus this build (per round)", baselineMinusLanding, "ms");
    report("dashboard, first start", dashMs, "ms");
    report("dashboard, restored session", restoredMs, "ms");
    if (!baseline.isEmpty()) {
        report("dashboard, first start, baseline build", baselineMs, "ms");
        report("  baseline minus this build (per round)", baselineMinusDash, "ms");
        report("dashboard, restored session, baseline build", baselineRestoredMs, "ms");
    }
    std::printf("UI-thread CPU time to the first frame\n");
    report("floor page", floorCpu, "ms");
    report("landing", landingCpu, "ms");
    if (!baseline.isEmpty())
        report("landing, baseline build", baselineLandingCpu, "ms");
    report("dashboard, first start", dashCpu, "ms");
    if (!baseline.isEmpty())
        report("dashboard, first start, baseline build", baselineCpu, "ms");
    report("dashboard, restored session", restoredCpu, "ms");
    if (!baseline.isEmpty())
        report("dashboard, restored session, baseline build", baselineRestoredCpu, "ms");
    std::printf("peak memory at first frame\n");
    report("empty window", bareKiB, "MiB", 1024);
    report("floor page", floorKiB, "MiB", 1024);
    report("landing", landingKiB, "MiB", 1024);
    if (!baseline.isEmpty())
        report("landing, baseline build", baselineLandingKiB, "MiB", 1024);
    report("dashboard, restored session", restoredKiB, "MiB", 1024);
    std::printf("peak memory %d ms after the first frame\n", settleMs());
    report("floor page", floorSettledKiB, "MiB", 1024);
    report("landing", landingSettledKiB, "MiB", 1024);
    if (!baseline.isEmpty())
        report("landing, baseline build", baselineLandingSettledKiB, "MiB", 1024);
    report("dashboard, restored session", restoredSettledKiB, "MiB", 1024);
    std::printf("ratios to the floor page (per round)\n");
    reportRatio("landing first frame", landingOverFloor);
    if (!baseline.isEmpty())
        reportRatio("  the same, baseline build", baselineLandingOverFloor);
    reportRatio("landing peak memory", landingMemOverFloor);
    if (!baseline.isEmpty())
        reportRatio("  the same, baseline build", baselineLandingMemOverFloor);
    reportRatio("dashboard first frame, first start", dashOverFloor);
    reportRatio("dashboard first frame, restored session", restoredOverFloor);
    if (!baseline.isEmpty())
        reportRatio("  the same, baseline build", baselineRestoredOverFloor);
    return 0;
}
