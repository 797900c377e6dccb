// Node selection on the UI thread and probing on loopback.
// Goals: planning and reordering the 4,800-node document under 20 ms; a
// latency sweep of 100 servers through the six-slot pool under 2 s.
#include "configtext.h"
#include "configvalidator.h"
#include "nodefixture.h"
#include "nodeprober.h"
#include "reorderplan.h"
#include "urltestreorder.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

// Built on the first call and kept for the life of the process, so the benchmarks that call it
// read the same document by reference and must leave it unchanged.
const Json &document()
{
    static const Json doc = NodeFixture::largeConfig();
    return doc;
}

bool locked(const QString &tag)
{
    // A handful of countries the membership does not allow.
    return tag == u"AB" || tag == u"AC" || tag == u"BD";
}

void BM_BuildGraph(benchmark::State &state)
{
    for (auto _ : state) {
        auto graph = buildProbeGraph(document());
        benchmark::DoNotOptimize(graph);
    }
    // Builds one more graph after the timed loop, so counting the nodes adds nothing to the
    // figure.
    state.counters["nodes"] = double(buildProbeGraph(document())->nodes().size());
}
BENCHMARK(BM_BuildGraph)->Unit(benchmark::kMillisecond);

void BM_PlanReorder(benchmark::State &state)
{
    const auto graph = buildProbeGraph(document());
    // Graph and verdicts are made before the loop, which leaves planReorder alone in the timing.
    const auto verdicts = NodeFixture::verdicts(*graph);
    for (auto _ : state) {
        auto plan = planReorder(QStringLiteral("auto"), locked, 0, *graph, verdicts);
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_PlanReorder)->Unit(benchmark::kMillisecond);

void BM_ReorderMembers(benchmark::State &state)
{
    const auto graph = buildProbeGraph(document());
    const auto plan = planReorder(QStringLiteral("auto"), locked, 0, *graph, NodeFixture::verdicts(*graph));
    for (auto _ : state) {
        auto result = reorderUrlTestMembers(document(), plan, &*graph);
        // An outcome other than Reordered would mean a different path was timed, so the run is
        // reported as an error instead of a figure.
        if (result.outcome != UrlTestReorder::Outcome::Reordered)
            state.SkipWithError("not reordered");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ReorderMembers)->Unit(benchmark::kMillisecond);

// What a start pays: graph, plan and reorder (the goal's figure).
void BM_PlanAndReorder(benchmark::State &state)
{
    // The graph behind these verdicts is a temporary, gone after this line. They still fit the
    // graphs built in the loop because those come from the same document.
    const auto verdicts = NodeFixture::verdicts(*buildProbeGraph(document()));
    for (auto _ : state) {
        const auto graph = buildProbeGraph(document());
        const auto plan = planReorder(QStringLiteral("auto"), locked, 0, *graph, verdicts);
        auto result = reorderUrlTestMembers(document(), plan, &*graph);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_PlanAndReorder)->Unit(benchmark::kMillisecond);

// How the figure grows with the document: 10, 100, 1,000 and 4,800 nodes
// (countries of up to 80 nodes, one in 24 nodes also directly in "auto").
void BM_PlanAndReorderGrowth(benchmark::State &state)
{
    const int nodes = int(state.range(0));
    // Rounds up so that no country gets more than 80 nodes: 10 nodes give 1 country, 100 give 2,
    // 1,000 give 13 and 4,800 give 60. The division on the next line rounds down, so 1,000 nodes
    // become 13 countries of 76, and max keeps at least one direct node when nodes / 24 is 0.
    const int countries = std::max(1, (nodes + 79) / 80);
    const Json doc = NodeFixture::largeConfig(countries, nodes / countries, std::max(1, nodes / 24));
    const auto verdicts = NodeFixture::verdicts(*buildProbeGraph(doc));
    for (auto _ : state) {
        const auto graph = buildProbeGraph(doc);
        const auto plan = planReorder(QStringLiteral("auto"), locked, 0, *graph, verdicts);
        auto result = reorderUrlTestMembers(doc, plan, &*graph);
        benchmark::DoNotOptimize(result);
    }
    state.counters["nodes"] = double(buildProbeGraph(doc)->nodes().size());
    // The rate is nodes times iterations over the measured time, and kInvert turns it into seconds
    // per node. With 4,800 nodes, 10 iterations in 0.48 s make 100,000 nodes a second, shown as
    // 10u.
    state.counters["us_per_node"] = benchmark::Counter(double(nodes), benchmark::Counter::kIsIterationInvariantRate
                                                                          | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlanAndReorderGrowth)->Arg(10)->Arg(100)->Arg(1000)->Arg(4800)->Unit(benchmark::kMicrosecond);

// The same from the carried text to the carried text.
void BM_PrepareCarried(benchmark::State &state)
{
    const QString text = ConfigText::encode(document());
    const auto verdicts = NodeFixture::verdicts(*buildProbeGraph(document()));
    for (auto _ : state) {
        // Decoding and the final encoding both belong inside the loop; only the input text and the
        // verdicts are prepared ahead.
        const auto doc = ConfigText::decode(text);
        const auto graph = buildProbeGraph(*doc);
        const auto plan = planReorder(QStringLiteral("auto"), locked, 0, *graph, verdicts);
        const auto result = reorderUrlTestMembers(*doc, plan, &*graph);
        QString out = ConfigText::encode(result.document);
        benchmark::DoNotOptimize(out);
    }
    state.counters["json_bytes"] = double(JsonText::toBytes(document()).size());
}
BENCHMARK(BM_PrepareCarried)->Unit(benchmark::kMillisecond);

void BM_ValidateConfig(benchmark::State &state)
{
    for (auto _ : state) {
        auto codes = ConfigValidator::validateConfig(document());
        benchmark::DoNotOptimize(codes);
    }
}
BENCHMARK(BM_ValidateConfig)->Unit(benchmark::kMillisecond);

// 100 servers on 127.0.0.1 .. 127.0.0.100 (one host each), probed through
// the shared pool, six at a time.
void BM_LatencySweep100(benchmark::State &state)
{
    constexpr int kServers = 100;
    // Owns the listeners until the function returns, so they stay open through every iteration.
    std::vector<std::unique_ptr<QTcpServer>> listeners;
    quint16 port = 0;
    for (int i = 1; i <= kServers; ++i) {
        auto s = std::make_unique<QTcpServer>();
        // Port 0 lets the system pick a free port for the first address. The other 99 must then
        // get that same port, since probeServers is given a single one; if one of them can't, the
        // benchmark is skipped.
        if (!s->listen(QHostAddress(QStringLiteral("127.0.0.%1").arg(i)), port)) {
            state.SkipWithError("cannot listen on the loopback addresses");
            return;
        }
        port = s->serverPort();
        // Takes each connection off the queue and closes it. QTcpServer stops accepting once its
        // pending queue is full (30 by default), so leaving them there could stall later probes.
        QObject::connect(s.get(), &QTcpServer::newConnection, s.get(), [srv = s.get()] {
            while (QTcpSocket *c = srv->nextPendingConnection())
                c->deleteLater();
        });
        listeners.push_back(std::move(s));
    }
    QList<NodeProber::ServerRow> rows;
    for (int i = 1; i <= kServers; ++i)
        rows << NodeProber::ServerRow{QStringLiteral("C%1").arg(i % 12), {}, QStringLiteral("127.0.0.%1").arg(i)};

    int reported = 0;
    for (auto _ : state) {
        int done = 0;
        QEventLoop loop;
        auto token = CancelToken::create();
        // The callback holds references to this iteration's done and loop, so the iteration must
        // not end before all 100 reports are in. A probe without a latency counts towards done but
        // not towards reported.
        NodeProber::probeServers(rows, token, [&](int, std::optional<int> latency) {
            reported += latency ? 1 : 0;
            if (++done == kServers)
                loop.quit();
        }, QString(), port);
        // If every report came during the call itself, quit() ran before the loop started and had
        // no effect; exec() would then wait forever.
        if (done < kServers)
            loop.exec();
    }
    // reported adds up over all iterations, so it is averaged: 300 answers in 3 iterations show as
    // 100.
    state.counters["answered"] = benchmark::Counter(double(reported), benchmark::Counter::kAvgIterations);
}
// A sweep mostly waits on sockets, so wall-clock time is the meaningful measure, not CPU time.
BENCHMARK(BM_LatencySweep100)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The application object has to exist before the sweep uses sockets and an event loop, hence a
    // main of its own here.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
