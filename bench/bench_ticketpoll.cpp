// One poll of an open support ticket applied to the screen: 200 tickets, the
// open one with a 500-message conversation sent as JSON text (as the backend
// sends a list), each poll bringing one more message. Target: within one
// frame (16 ms).
#include "applocalizations.h"
#include "json.h"
#include "supportscreen.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

Json ticketList(int messages)
{
    Json list = Json::array();
    for (int i = 0; i < 200; ++i) {
        Json t = Json::object();
        t["id"] = 1000 + i;
        t["subject"] = "Ticket subject number " + std::to_string(i);
        t["content"] = "The opening message of the ticket, a few lines long.\n\n---\nDevice: Windows 11 Pro (x64)";
        t["status"] = i % 3 == 0 ? "admin_responded" : "open";
        t["created_at"] = "2026-02-20T08:30:00";
        Json responses = Json::array();
        const int count = i == 0 ? messages : 4;
        for (int m = 0; m < count; ++m) {
            Json r = Json::object();
            r["from"] = m % 2 == 0 ? "support" : "user";
            r["time"] = "2026-02-21T10:" + std::to_string(10 + m % 50) + ":00.123456789";
            r["txt"] = "Message " + std::to_string(m) + ": a reply of ordinary length about the connection.";
            responses.push_back(std::move(r));
        }
        t["responses"] = responses.dump();
        list.push_back(std::move(t));
    }
    return list;
}

void BM_PollApplies200TicketsWith500Messages(benchmark::State &state)
{
    const Json before = ticketList(500);
    const Json after = ticketList(501);
    SupportScreen screen;
    screen.openTicket(before[0]);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        const bool applied = screen.applyLoadedList(flip ? after : before);
        benchmark::DoNotOptimize(applied);
    }
    state.counters["messages"] = double(screen.messageCount());
}
BENCHMARK(BM_PollApplies200TicketsWith500Messages)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    AppLocalizations::instance()->useLanguage(QStringLiteral("en"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
