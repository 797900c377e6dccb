// The wallet's transaction list at 5,000 transactions: setting the list and
// switching the filter must each fit in one frame (16 ms); the texts of every
// row (description, age, amount), made when a row is first read, are
// measured too.
#include "applocalizations.h"
#include "wallettransactionmodel.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int kTransactions = 5000;

Json transactions()
{
    // The six reasons repeat with i, so each one appears in over 800 of the 5,000 rows.
    static const char *reasons[] = {"purchase", "withdrawal", "commission", "promo_cashback", "deposit", "other"};
    Json list = Json::array();
    for (int i = 0; i < kTransactions; ++i) {
        Json t = Json::object();
        t["id"] = "tx-" + std::to_string(i);
        t["type"] = i % 3 == 0 ? "debit" : "credit";
        // The sign follows i % 7 while the type follows i % 3, so the two vary independently: row
        // 3 is a debit of 103, row 7 a credit of -107.
        t["amount"] = (i % 7 == 0 ? -1 : 1) * (100 + i);
        t["reason"] = reasons[i % 6];
        // The product ids p-0 to p-3 are the ones products() lists, so every reference has a
        // matching shop entry; row 5 refers to p-1, "quarterly".
        t["reference"] = "order:" + std::to_string(i) + ",product:p-" + std::to_string(i % 4);
        t["status"] = "completed";
        // Month and day each add one digit to a fixed prefix, which keeps the date well formed:
        // row 12 gives 2026-04-12. The days run from 10 to 19.
        t["created_at"] = "2026-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10) + "T08:30:00";
        list.push_back(std::move(t));
    }
    return list;
}

Json products()
{
    return Json::array({{{"id", "p-0"}, {"name", "monthly"}},
                        {{"id", "p-1"}, {"name", "quarterly"}},
                        {{"id", "p-2"}, {"name", "annual"}},
                        {{"id", "p-3"}, {"name", "lifetime"}}});
}

// A fixed time, later than every created_at above (the latest is 2026-09-19), so row ages don't
// depend on the day of the run.
const UtcTime kNow = UtcTime::fromUtcFields(2026, 10, 1, 12, 0, 0);

void BM_WalletListBuild(benchmark::State &state)
{
    const Json list = transactions();
    const Json shop = products();
    WalletTransactionModel model;
    for (auto _ : state) {
        model.setTransactions(list, shop, kNow);
        if (model.count() != kTransactions)
            state.SkipWithError("rows missing");
    }
    state.counters["rows"] = model.count();
}
BENCHMARK(BM_WalletListBuild)->Unit(benchmark::kMillisecond);

void BM_WalletFilterSwitch(benchmark::State &state)
{
    WalletTransactionModel model;
    model.setTransactions(transactions(), products(), kNow);
    // Neighbouring entries differ, also from the last back to the first, so no iteration after the
    // first sets the filter it already has.
    const QString filters[] = {QStringLiteral("credit"), QStringLiteral("debit"), QStringLiteral("all")};
    int next = 0;
    for (auto _ : state) {
        model.setFilter(filters[next]);
        next = (next + 1) % 3;
        benchmark::DoNotOptimize(model.count());
    }
}
BENCHMARK(BM_WalletFilterSwitch)->Unit(benchmark::kMillisecond);

// Every row's texts read once after the list was set.
void BM_WalletAllRowTexts(benchmark::State &state)
{
    const Json list = transactions();
    const Json shop = products();
    WalletTransactionModel model;
    for (auto _ : state) {
        // Setting the list again inside the loop makes each iteration start from unread rows; its
        // cost is therefore part of the measured time.
        model.setTransactions(list, shop, kNow);
        for (int i = 0; i < model.count(); ++i)
            benchmark::DoNotOptimize(model.rowAt(i)->title);
    }
}
BENCHMARK(BM_WalletAllRowTexts)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // Chosen before the benchmarks run, so the row texts are made in the same language whatever
    // the system's locale.
    AppLocalizations::instance()->useLanguage(QStringLiteral("en"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
