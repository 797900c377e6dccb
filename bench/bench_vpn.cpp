// The VPN configuration and the service log.
//
// Configuration: decoding, setting the selector defaults and encoding a
// configuration of 4,800 nodes (about 1.5 MB of JSON), against a plain parse
// and dump of the same JSON text. Goal: at most 1.5 times the plain work.
//
// Service log: one tick over a full buffer (7000 lines) that finds no new
// bytes (goal: under 1 ms), and one that reads 1000 new lines (goal: under
// 5 ms).
#include "confighelper.h"
#include "configtext.h"
#include "servicelog.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>

#include <benchmark/benchmark.h>

namespace {

// 60 country groups of 80 nodes each, "auto" over the countries and 200
// more nodes, the two selectors, rule sets, 300 route rules up to four deep,
// DNS servers and rules, endpoints and inbounds.
Json largeConfig()
{
    const char *types[] = {"vless", "trojan", "vmess", "shadowsocks", "anytls", "http", "socks", "shadowtls"};
    Json outbounds = Json::array();
    // Starts with "auto" and gains one entry per country, so it ends with 61 members; autoMembers
    // ends with 260, the 60 countries and the 200 direct nodes.
    Json proxyMembers = Json::array({"auto"});
    Json autoMembers = Json::array();
    // Nodes are gathered apart from the groups and appended later, so the country groups name tags
    // that are defined further down the document.
    Json nodes = Json::array();
    int n = 0;
    for (int c = 0; c < 60; ++c) {
        // Two-letter tags, counted in base 26: c = 0 gives "AA", c = 1 gives "AB", c = 59 gives
        // "CH". The first letter is made a std::string so that + appends the second instead of
        // adding two char values.
        const std::string country = std::string(1, char('A' + c / 26)) + char('A' + c % 26);
        Json members = Json::array();
        // n is not reset per country. Types repeat every 8 nodes and the shapes in the switch
        // every 5, so any 40 consecutive nodes hold each pairing once, and a group of 80 holds
        // each twice.
        for (int i = 0; i < 80; ++i, ++n) {
            const std::string tag = country + "-" + std::to_string(i);
            Json node = {{"type", types[n % 8]}, {"tag", tag}, {"server", tag + ".nodes.example"},
                         {"server_port", 443 + n % 7}, {"uuid", "SECRET-" + std::to_string(n)},
                         {"transport", {{"type", "ws"}, {"path", "/ws/" + tag}, {"headers", {{"Host", tag + ".cdn.example"}}}}},
                         {"multiplex", {{"enabled", n % 2 == 0}, {"protocol", "h2mux"}, {"max_connections", 4}}},
                         {"domain_strategy", "prefer_ipv4"}};
            // Varies the shape from node to node: alpn as a list or as a single string, a nested
            // reality object, a fractional number, and for n % 5 == 4 nothing extra.
            switch (n % 5) {
            case 0:
                node["tls"] = {{"enabled", true}, {"server_name", tag + ".nodes.example"}, {"alpn", {"h2", "http/1.1"}}};
                break;
            case 1:
                node["tls"] = {{"enabled", true}, {"insecure", true}, {"alpn", "h2"}};
                break;
            case 2:
                node["tls"] = {{"enabled", true}, {"reality", {{"enabled", true}, {"public_key", "k"}}}};
                break;
            case 3:
                node["weight"] = 1.5;
                break;
            default:
                break;
            }
            members.push_back(tag);
            nodes.push_back(std::move(node));
        }
        outbounds.push_back({{"type", "urltest"}, {"tag", country}, {"outbounds", members}, {"interval", "3m"}});
        proxyMembers.push_back(country);
        autoMembers.push_back(country);
    }
    for (int i = 0; i < 200; ++i) {
        const std::string tag = "direct-" + std::to_string(i);
        nodes.push_back({{"type", "direct"}, {"tag", tag}});
        autoMembers.push_back(tag);
    }
    outbounds.insert(outbounds.begin(), {{"type", "urltest"}, {"tag", "auto"}, {"outbounds", autoMembers}});
    outbounds.insert(outbounds.begin(), {{"type", "selector"}, {"tag", "Proxy"}, {"outbounds", proxyMembers}, {"default", "auto"}});
    outbounds.push_back({{"type", "selector"}, {"tag", "DomesticSplit"}, {"outbounds", {"Proxy", "direct-out"}}, {"default", "direct-out"}});
    // Moves each node out rather than copying it; nodes holds only moved-from values afterwards
    // and must not be read again.
    for (Json &node : nodes)
        outbounds.push_back(std::move(node));
    outbounds.push_back({{"type", "direct"}, {"tag", "direct-out"}});

    Json ruleSets = Json::array();
    for (int i = 0; i < 35; ++i) {
        const std::string tag = "set-" + std::to_string(i);
        // Sets 0 to 29 are remote and 30 to 34 local; the rules below pick theirs with i % 35, so
        // both kinds are referred to.
        if (i < 30)
            ruleSets.push_back({{"tag", tag}, {"type", "remote"}, {"url", "https://rules.example/" + tag + ".srs"},
                                {"download_detour", "Proxy"}, {"update_interval", "1d"}});
        else
            ruleSets.push_back({{"tag", tag}, {"type", "local"}, {"path", "rules/" + tag + ".srs"}});
    }
    Json rules = Json::array();
    for (int i = 0; i < 300; ++i) {
        Json rule = {{"rule_set", {"set-" + std::to_string(i % 35)}}, {"outbound", i % 2 ? "Proxy" : "DomesticSplit"}};
        // Wraps the rule i % 4 times. For i = 7 the rule for set-7 ends up inside three logical
        // rules, four levels in all. The right-hand side is built in full before the assignment,
        // so it can contain the old value of rule.
        for (int d = 0; d < i % 4; ++d)
            rule = {{"type", "logical"}, {"mode", "and"}, {"rules", {rule}}, {"outbound", "direct-out"}};
        rules.push_back(std::move(rule));
    }
    Json dnsServers = Json::array();
    for (int i = 0; i < 6; ++i)
        dnsServers.push_back({{"tag", "dns-" + std::to_string(i)}, {"address", "https://dns.example/q"}, {"detour", "Proxy"}});
    Json dnsRules = Json::array();
    // Here rule_set is a plain string, while the route rules give it as a list, so the document
    // holds both forms.
    for (int i = 0; i < 50; ++i)
        dnsRules.push_back({{"rule_set", "set-" + std::to_string(i % 35)}, {"server", "dns-" + std::to_string(i % 6)}});
    Json endpoints = Json::array();
    for (int i = 0; i < 4; ++i)
        endpoints.push_back({{"type", "tunnel-ep"}, {"tag", "ep-" + std::to_string(i)}, {"detour", "direct-out"}});

    return Json{{"log", {{"level", "info"}}},
                {"dns", {{"servers", dnsServers}, {"rules", dnsRules}}},
                {"inbounds", {{{"type", "tun"}, {"tag", "tun-in"}}, {{"type", "mixed"}, {"tag", "mixed-in"}, {"listen_port", 2080}}}},
                {"outbounds", outbounds},
                {"endpoints", endpoints},
                {"route", {{"final", "Proxy"}, {"rules", rules}, {"rule_set", ruleSets}}},
                {"experimental", {{"cache_file", {{"enabled", true}, {"path", "cache.db"}}}}}};
}

// One configuration in two forms, the JSON text and the same bytes in Base64, so that the plain
// and the prepared work start from the same document.
struct ConfigFixture
{
    std::string json;
    QString carried;

    ConfigFixture()
    {
        // json has to be set first, as carried is derived from it. Base64 is pure ASCII, so
        // fromLatin1 loses nothing.
        json = largeConfig().dump();
        carried = QString::fromLatin1(QByteArray::fromStdString(json).toBase64());
    }
};

const ConfigFixture &configFixture()
{
    // Built on the first call and shared from then on. The benchmarks call this before their
    // loops, which keeps the building out of the timings, also when the library runs a function
    // several times to settle its iteration count.
    static const ConfigFixture fixture;
    return fixture;
}

void BM_ConfigPrepare(benchmark::State &state)
{
    const ConfigFixture &f = configFixture();
    for (auto _ : state) {
        // The input is const, so every pass starts from the same text. "AB" is the tag of the
        // second country group in the fixture.
        QString out = ConfigHelper::applySelectorDefaults(f.carried, true, QStringLiteral("AB"));
        benchmark::DoNotOptimize(out);
    }
    // Counts the JSON bytes, not the longer Base64 text, so the throughput can be compared
    // directly with BM_ConfigPlainParseDump.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.json.size()));
    state.counters["json_bytes"] = static_cast<double>(f.json.size());
}
BENCHMARK(BM_ConfigPrepare)->Unit(benchmark::kMillisecond);

void BM_ConfigPlainParseDump(benchmark::State &state)
{
    const ConfigFixture &f = configFixture();
    for (auto _ : state) {
        Json document = Json::parse(f.json.data(), f.json.data() + f.json.size());
        std::string out = document.dump();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.json.size()));
}
BENCHMARK(BM_ConfigPlainParseDump)->Unit(benchmark::kMillisecond);

// Both in turn, so a busy machine slows them alike: the ratio is the figure
// that counts (goal: at most 1.5).
void BM_ConfigPrepareVsPlain(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const ConfigFixture &f = configFixture();
    Clock::duration prepare{}, plain{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        // The parsed document is a temporary that dies at the end of this statement, so freeing it
        // counts as plain work. The two result strings live past t2, and freeing them counts for
        // neither side.
        std::string dumped = Json::parse(f.json.data(), f.json.data() + f.json.size()).dump();
        const auto t1 = Clock::now();
        QString prepared = ConfigHelper::applySelectorDefaults(f.carried, true, QStringLiteral("AB"));
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(dumped);
        benchmark::DoNotOptimize(prepared);
        plain += t1 - t0;
        prepare += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["plain_ms"] = std::chrono::duration<double, std::milli>(plain).count() / n;
    state.counters["prepare_ms"] = std::chrono::duration<double, std::milli>(prepare).count() / n;
    // A ratio of the summed times, not a mean of ratios per pass: 200 ms of plain work against 280
    // ms of preparing gives 1.4.
    state.counters["ratio"] = std::chrono::duration<double>(prepare).count() / std::chrono::duration<double>(plain).count();
}
BENCHMARK(BM_ConfigPrepareVsPlain)->Unit(benchmark::kMillisecond);

void BM_ConfigDecode(benchmark::State &state)
{
    const ConfigFixture &f = configFixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(ConfigText::decode(f.carried));
}
BENCHMARK(BM_ConfigDecode)->Unit(benchmark::kMillisecond);

void BM_ConfigEncode(benchmark::State &state)
{
    // Decoded once, outside the timed loop. The result is dereferenced directly, so the fixture
    // has to be text that decode accepts.
    const Json document = *ConfigText::decode(configFixture().carried);
    for (auto _ : state)
        benchmark::DoNotOptimize(ConfigText::encode(document));
}
BENCHMARK(BM_ConfigEncode)->Unit(benchmark::kMillisecond);


QByteArray logLines(int first, int count)
{
    QByteArray out;
    for (int i = first; i < first + count; ++i)
        out += "2026-01-01T12:00:00.000000Z INFO outbound/vless[us-" + QByteArray::number(i % 80)
               + "]: connection to 203.0.113.7:443 established, " + QByteArray::number(i) + '\n';
    return out;
}

// Creates the file if it is missing. The QFile closes on return, which flushes the bytes, so a
// read that follows can see them. If opening fails, nothing is written and nothing is reported.
void appendTo(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(bytes);
}

// A log whose buffer is full: 7000 lines read already.
struct FullLog
{
    // The order of the members matters: path is computed from dir, and as destruction runs in
    // reverse, log is gone before dir removes the folder.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("core.log"));
    ServiceLog log;
    // Number of lines in the file so far, which is also the number the next appended line gets.
    int written = 0;

    FullLog()
    {
        // The file is filled before start gets its path. After stop, the benchmarks call
        // readNewLines themselves, one call per tick.
        appendTo(path, logLines(0, ServiceLog::kMaxLines));
        written = ServiceLog::kMaxLines;
        log.start(path);
        log.stop();
    }
};

void BM_LogTickNoNewBytes(benchmark::State &state)
{
    FullLog full;
    for (auto _ : state)
        full.log.readNewLines();
    // Reported so that a result can be checked against the buffer size it was meant to be measured
    // at.
    state.counters["lines"] = full.log.count();
}
BENCHMARK(BM_LogTickNoNewBytes)->Unit(benchmark::kMicrosecond);

void BM_LogTick1000NewLines(benchmark::State &state)
{
    FullLog full;
    for (auto _ : state) {
        state.PauseTiming();
        appendTo(full.path, logLines(full.written, 1000));
        full.written += 1000;
        state.ResumeTiming();
        full.log.readNewLines();
    }
    state.counters["lines"] = full.log.count();
}
// The fixed count bounds the file at 7000 + 300 * 1000 = 307,000 lines. Left to itself, the
// library would pick a count from the timed part alone, and the untimed appends would grow with
// it.
BENCHMARK(BM_LogTick1000NewLines)->Unit(benchmark::kMicrosecond)->Iterations(300);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows from argv, so whatever is left besides the program
    // name is a mistake, and the run ends before measuring.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
