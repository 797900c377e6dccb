// The referral network's leaderboard is rebuilt on every change of the
// provider. Target: the top ten of 10,000 members on five levels within
// 5 ms per build on the 2-core CI machine.
#include "referralleaderboard.h"

#include <benchmark/benchmark.h>

namespace {

Json network(int members, int levels)
{
    Json downline = Json::array();
    for (int l = 0; l < levels; ++l)
        downline.push_back(Json::array());
    for (int i = 0; i < members; ++i) {
        Json member{{"id", i},         {"code", "CODE" + std::to_string(i)}, {"user_id", std::to_string(i)},
                    {"count", i % 17}, {"commission", (i * 7919) % 100000},  {"status", "active"},
                    {"created_at", "2025-03-05T23:30:00Z"}};
        downline[size_t(i % levels)].push_back(std::move(member));
    }
    return Json{{"levels", levels}, {"downline", std::move(downline)}};
}

void BM_LeaderboardTopTen(benchmark::State &state)
{
    const Json data = network(int(state.range(0)), 5);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReferralLeaderboard::build(data));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_LeaderboardTopTen)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
