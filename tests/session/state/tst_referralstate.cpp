// The referral slice against the local backend on the fake clock: the public
// rule read once per run and handed to ProductHelper, the tier table and
// payout configuration built from it and cached, the short domains, and the
// referral reads that share the five-minute window of the authenticated data.
#include "producthelper.h"
#include "referralstate.h"
#include "sliceprovidercase.h"
#include "testmain.h"

#include <QSignalSpy>

namespace tst_referralstate_ns {

using namespace std::chrono_literals;

namespace {

// Wraps the members as the body the rule endpoint answers with: {"rule": {...}}. A test passes
// only the members it is about, so whatever it leaves out is missing from the rule.
Json ruleWith(const Json &members)
{
    // Starts from an object, so a value with no members still gives {"rule": {}} and not a null
    // rule.
    Json rule = Json::object();
    for (auto it = members.begin(); it != members.end(); ++it)
        rule[it.key()] = it.value();
    return Json{{"rule", rule}};
}

// A rule with the given rates and five entries in each requirement list. Entry i of both lists is
// the threshold of tier i; 10000.9 carries a fraction on purpose, to show that the revenue
// threshold is cut to 10000.
Json baseRule(Json rates)
{
    return Json{{"default_commission_rates", std::move(rates)},
                {"referral_requirements", Json::array({0, 5, 20, 50, 100})},
                {"revenue_requirements", Json::array({0.0, 10000.9, 50000.0, 100000.0, 500000.0})}};
}

// Joins the tier names in list order, so one comparison checks the count, the names and their
// order. Each tier must carry a text under "name".
QString names(const Json &tiers)
{
    QStringList out;
    for (const Json &t : tiers)
        out << QString::fromStdString(t["name"].get<std::string>());
    return out.join(QLatin1Char(','));
}

} // namespace

// Runs every test on the one fixture c: the peer is started once for the class, while begin() and
// end() enclose each test function and each row of a data-driven one. Most tests set the peer's
// rule or a fault first, run a load to its end on the fake clock, then compare the slice's values
// and the number of requests the peer saw.
class TestReferralState : public QObject
{
    Q_OBJECT

    SliceProviderCase c;

    // Looks the slice up through c.provider at each call, so it follows the provider c holds at
    // that moment. A pointer taken before newRun() should not be used after it.
    ReferralState *referral() const { return c.provider->referral(); }
    QString lastError() const { return c.provider->account()->lastErrorText(); }

private slots:
    // When this fails, Qt Test runs none of the test functions, so they may take the peer for
    // granted.
    void initTestCase() { QVERIFY2(c.startPeer(), qPrintable(c.peers.errorString())); }
    void cleanupTestCase() { c.endAll(); }
    void init() { c.begin(); }
    void cleanup() { c.end(); }

    // ---- public rule -----------------------------------------------------------

    void ruleIsReadOncePerRunAndPricesHandedOver()
    {
        // A failed read is not kept: the next one asks again.
        c.peer->setFault(QStringLiteral("GET /public/rule"), envelopeFault(503, QStringLiteral("busy")));
        // The 503 reaches the service as a failed result; publicRuleResult() must stay empty,
        // since a kept failure would block the rule for the rest of the run.
        c.run(referral()->loadPublicRule());
        QCOMPARE(c.service->publicRuleResult().has_value(), false);
        c.peer->clearFaults();

        // Concurrent first reads make one request.
        const int before = c.count("GET /public/rule");
        // Both tasks exist before the clock is driven, so the second asks for the rule while the
        // first is still waiting for it. The count was taken after the failed read, which
        // therefore does not enter into the difference.
        TaskWatch<> first(referral()->loadPublicRule());
        TaskWatch<bool> second(referral()->loadReferralShortDomains());
        QVERIFY(driveFakeClock(*c.clock, [&] { return first.done() && second.done(); }, c.kDrive));
        QCOMPARE(c.count("GET /public/rule"), before + 1);
        COMPARE_JSON(ProductHelper::instance().displayPrices(), (Json{{"Monthly", "9.99"}, {"Yearly", "79.99"}}));
        // Both plans have a display price but only Monthly is a subscription, so having a price is
        // not what makes a plan one.
        QVERIFY(ProductHelper::instance().isSubscription(QStringLiteral("Monthly")));
        QVERIFY(!ProductHelper::instance().isSubscription(QStringLiteral("Yearly")));

        // A changed rule is not seen in this run, not even after a sign-out.
        c.data->setRuleData(ruleWith(Json{{"display_prices", Json{{"Monthly", "1.00"}}}}));
        // Signing out drops session data, but the public rule belongs to the run and has to
        // survive it.
        c.signIn();
        c.run(c.provider->logout(true));
        c.run(referral()->loadPublicRule());
        c.run(referral()->loadReferralRules());
        QCOMPARE(c.count("GET /public/rule"), before + 1);
        COMPARE_JSON(ProductHelper::instance().displayPrices()["Monthly"], Json("9.99"));
        // The changed rule has no commission rates at all, so three tiers can only come from the
        // rule read first.
        QCOMPARE(referral()->referralTierCount(), 3);

        // The next run reads it again.
        c.newRun();
        // The new rule names only Monthly and has no subscription_price_ids. Yearly must be gone
        // and the id map an empty object: each map is replaced as a whole, not merged with what
        // ProductHelper held before.
        c.run(c.provider->referral()->loadPublicRule());
        QCOMPARE(c.count("GET /public/rule"), before + 2);
        COMPARE_JSON(ProductHelper::instance().displayPrices(), (Json{{"Monthly", "1.00"}}));
        COMPARE_JSON(ProductHelper::instance().subscriptionPriceIds(), Json::object());
    }

    void priceMapThatIsNoObjectFailsTheRead()
    {
        // The first map is valid and the second is an array. Handing over each map as soon as it
        // is checked would let the 5.00 through before the second one fails.
        c.data->setRuleData(ruleWith(Json{{"display_prices", Json{{"Monthly", "5.00"}}},
                                          {"subscription_price_ids", Json::array({"Monthly"})}}));
        // A value of its own, so that an untouched map can be told from one that was cleared or
        // overwritten.
        ProductHelper::instance().setDisplayPrices(Json{{"Kept", "1.00"}});
        // The peer answers normally here; the 500 arises while the rule is taken in. Calling the
        // service directly shows the code and message.
        const ResultMap r = c.run(c.service->getPublicRule());
        QCOMPARE(r.code, 500);
        QVERIFY2(r.message.startsWith(QStringLiteral("Failed to get rule: ")), qPrintable(r.message));
        QVERIFY(!c.service->publicRuleResult());
        // Neither map is half handed over.
        COMPARE_JSON(ProductHelper::instance().displayPrices(), (Json{{"Kept", "1.00"}}));
    }

    // ---- tiers and payout --------------------------------------------------------

    void tiersFromTheRule_data()
    {
        // The rule and the expected tiers travel as JSON text in QString columns; the test parses
        // the rule back and compares the tiers in text form.
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("tiers");
        const auto row = [](const char *name, const Json &rule, const Json &tiers) {
            QTest::newRow(name) << JsonText::toQString(rule) << JsonText::toQString(tiers);
        };
        // One expected tier: commissions in whole percent, thresholds as a member count and a
        // revenue amount.
        const auto tier = [](const char *name, int direct, Json indirect, int member, qint64 commission) {
            return Json{{"name", name},
                        {"direct_commission", direct},
                        {"indirect_commission", std::move(indirect)},
                        {"threshold", Json{{"member", member}, {"commission", commission}}}};
        };
        // Three rates make three tiers, although the requirement lists have five entries. The
        // first rate is the direct commission (0.2 gives 20), the others the indirect ones (5 and
        // 2), the same in every tier. Silver takes entry 1 of both lists: 5 members and 10000.9,
        // cut to 10000.
        row("three rates", baseRule(Json::array({0.2, 0.05, 0.02})),
            Json::array({tier("Bronze", 20, Json::array({5, 2}), 0, 0),
                         tier("Silver", 20, Json::array({5, 2}), 5, 10000),
                         tier("Gold", 20, Json::array({5, 2}), 20, 50000)}));
        // 0.29 * 100 is slightly below 29 in a double, so cutting off the fraction would give 28.
        // With a single rate the indirect list is empty.
        row("0.29 rounds to 29", baseRule(Json::array({0.29})),
            Json::array({tier("Bronze", 29, Json::array(), 0, 0)}));
        // An entry past the end of a requirement list counts as 0: only Bronze gets the 10
        // members, and all revenue thresholds are 0. An empty list is accepted, unlike a missing
        // one, which is an error.
        Json shortRequirements = baseRule(Json::array({0.1, 0.1, 0.1}));
        shortRequirements["referral_requirements"] = Json::array({10});
        shortRequirements["revenue_requirements"] = Json::array({});
        row("short requirement lists", shortRequirements,
            Json::array({tier("Bronze", 10, Json::array({10, 10}), 10, 0),
                         tier("Silver", 10, Json::array({10, 10}), 0, 0),
                         tier("Gold", 10, Json::array({10, 10}), 0, 0)}));
    }

    void tiersFromTheRule()
    {
        QFETCH(QString, rule);
        QFETCH(QString, tiers);
        c.data->setRuleData(ruleWith(*JsonText::parse(rule.toUtf8())));
        c.run(referral()->loadReferralRules());
        QCOMPARE(JsonText::toQString(referral()->referralTiers()), tiers);
        QCOMPARE(lastError(), QString());
    }

    // The tiers stop at five, the levels of indirect commission do not: every rate after the first
    // is still listed, 0.2 to 0.01 as 20 to 1. Without first_commission_rates the first default
    // rate, 30 percent, stands in.
    void sixRatesGiveFiveTiers()
    {
        c.data->setRuleData(ruleWith(baseRule(Json::array({0.3, 0.2, 0.1, 0.05, 0.02, 0.01}))));
        c.run(referral()->loadReferralRules());
        QCOMPARE(names(referral()->referralTiers()), QStringLiteral("Bronze,Silver,Gold,Platinum,Diamond"));
        COMPARE_JSON(referral()->referralTiers()[4]["indirect_commission"], Json::array({20, 10, 5, 2, 1}));
        QCOMPARE(referral()->firstCommissionPercent(), std::optional<qint64>(30));
    }

    void payoutDefaultsAndTheCachedRulesOfLaterRuns()
    {
        // Sets two optional members and none of the payout ones, so the payout configuration below
        // consists of defaults. first_commission_rates takes precedence over the default rates
        // (35, not 20), and the offset 12.7 is cut to 12.
        Json rule = baseRule(Json::array({0.2, 0.05}));
        rule["first_commission_rates"] = Json::array({0.35});
        rule["server_count_per_region_offset"] = 12.7;
        c.data->setRuleData(ruleWith(rule));
        c.run(referral()->loadReferralRules());
        COMPARE_JSON(referral()->payoutConfig(), (Json{{"min_withdraw_config", 50000},
                                                   {"withdrawal_fee_config", 200},
                                                   {"rate_fee_config", Json::object()},
                                                   {"supported_currencies", Json::array({"HKD", "AUD", "CNY"})}}));
        QCOMPARE(referral()->firstCommissionPercent(), std::optional<qint64>(35));
        QCOMPARE(referral()->serverCountOffset(), 12);
        QVERIFY(c.settings->cachedReferralRules());

        // A month later, in a new run, the cached rules stand: no rule read.
        c.clock->setWall(c.clock->wallNow() + std::chrono::duration_cast<UtcTime::Duration>(std::chrono::hours(24 * 30)));
        // This rule would give Bronze alone, so the two tiers found below prove that the cached
        // rules were used. The new run matters too: in the same run the kept rule would spare the
        // request even without the cache.
        c.data->setRuleData(ruleWith(baseRule(Json::array({0.5}))));
        c.newRun();
        const int before = c.count("GET /public/rule");
        c.run(c.provider->referral()->loadReferralRules());
        QCOMPARE(c.count("GET /public/rule"), before);
        ReferralState *cached = c.provider->referral();
        QCOMPARE(names(cached->referralTiers()), QStringLiteral("Bronze,Silver"));
        QCOMPARE(cached->firstCommissionRates(), QList<double>({0.35}));
        QCOMPARE(cached->serverCountOffset(), 12);
        COMPARE_JSON(cached->payoutConfig()["min_withdraw_config"], Json(50000));
    }

    void emptyRatesCacheNothing()
    {
        // An empty list is no error but gives no tiers. Caching that outcome would pin it for
        // later runs, since cached rules are used without asking again.
        c.data->setRuleData(ruleWith(baseRule(Json::array())));
        c.run(referral()->loadReferralRules());
        QCOMPARE(referral()->referralTierCount(), 0);
        QVERIFY(!c.settings->cachedReferralRules());
        // The next load reads the rule again, from the kept result.
        const int before = c.count("GET /public/rule");
        c.run(referral()->loadReferralRules());
        QCOMPARE(c.count("GET /public/rule"), before);
        QVERIFY(!c.settings->cachedReferralRules());
    }

    void missingRequirementKeepsTiersAndStillLoadsStatistics()
    {
        // Tiers from the cache, before signing in: no statistics then.
        c.settings->saveReferralRulesCache(Json{{"rewards", Json::array({Json{{"name", "Bronze"}}})}});
        // Nobody is signed in and the tiers come from the cache, so this load neither reads the
        // rule nor fetches statistics. The rule set further down is therefore the first one this
        // run sees.
        c.run(referral()->loadReferralRules());
        QCOMPARE(referral()->referralTierCount(), 1);
        QVERIFY(referral()->commissionStats().empty());
        c.signIn();
        // The cache goes; the tiers shown stay.
        c.settings->clearUserData();
        QVERIFY(!c.settings->cachedReferralRules());

        // The member is removed, not emptied: a missing list stops the building of tiers, where an
        // empty one would only give thresholds of 0.
        Json rule = baseRule(Json::array({0.2}));
        rule.erase("revenue_requirements");
        c.data->setRuleData(ruleWith(rule));
        const int stats = c.count("GET /commission");
        // The load goes on after the missing member: the error names it, the single tier from the
        // earlier load stays, and the statistics are still fetched because a user is now signed
        // in.
        c.run(referral()->loadReferralRules());
        QCOMPARE(lastError(), QStringLiteral("API missing: revenue_requirements"));
        QCOMPARE(referral()->referralTierCount(), 1);
        QCOMPARE(c.count("GET /commission"), stats + 1);
        QVERIFY(referral()->commissionStats().contains("total_earned"));
    }

    // Texts and the "domain" text of objects are taken in list order with the blanks around them
    // removed. The number, the empty text and the object with a numeric domain are skipped. A bare
    // text in place of a list gives no domains.
    void shortDomains_data()
    {
        QTest::addColumn<QString>("domains");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("mixed list") << QStringLiteral(R"([" go.a.test ", {"domain": "b.test "}, 5, "", {"domain": 7}])")
                                    << QStringList{QStringLiteral("go.a.test"), QStringLiteral("b.test")};
        QTest::newRow("one text") << QStringLiteral(R"("go.a.test")") << QStringList();
    }

    void shortDomains()
    {
        QFETCH(QString, domains);
        QFETCH(QStringList, expected);
        c.data->setRuleData(ruleWith(Json{{"referral_short_domains", *JsonText::parse(domains.toUtf8())}}));
        // Made before the first load so that it counts that change too. The count runs on over
        // both loads, so the same number after the second means that no further signal came.
        QSignalSpy changes(referral(), &ReferralState::changed);
        c.run(referral()->loadReferralShortDomains());
        QCOMPARE(referral()->referralShortDomains(), expected);
        QCOMPARE(changes.count(), expected.isEmpty() ? 0 : 1);
        // The same list again tells no one.
        c.run(referral()->loadReferralShortDomains());
        QCOMPARE(changes.count(), expected.isEmpty() ? 0 : 1);
    }

    // ---- referral reads ----------------------------------------------------------

    void referralReadsShareTheFiveMinuteWindow()
    {
        c.signIn(); // a full authenticated-data load: the window is fresh, nothing is kept
        ApiService &s = *c.service;
        // Without a kept result a read goes out, fresh window or not.
        QCOMPARE(c.run(s.getReferralCode()).code, 0);
        QCOMPARE(c.run(s.getCommissionStats()).code, 0);
        QCOMPARE(c.count("GET /affiliate"), 1);
        QCOMPARE(c.count("GET /commission"), 1);

        // With one, within the window: no request.
        c.clock->advance(4min);
        // Answered from the kept result, which has to look like a normal success: code 0 with the
        // data in it.
        const ResultMap kept = c.run(s.getReferralCode());
        QCOMPARE(kept.code, 0);
        QVERIFY(kept.data && kept.data->contains("code"));
        c.run(s.getCommissionStats());
        QCOMPARE(c.count("GET /affiliate"), 1);
        QCOMPARE(c.count("GET /commission"), 1);

        // Forced, and the downline to a depth, always go out; each success
        // renews the window.
        c.run(s.getCommissionStats(true));
        QCOMPARE(c.count("GET /commission"), 2);
        // Two loads in a row make two requests, however fresh the window is. The body of the last
        // one shows that the depth is 1 when none is given.
        c.run(referral()->loadDownline());
        c.run(referral()->loadDownline());
        QCOMPARE(c.count("POST /affiliate"), 2);
        COMPARE_JSON(*JsonText::parse(c.peer->requests().last().body), (Json{{"depth", 1}}));
        // The window counts from this last success, not from the moment the code itself was read.
        // With the code read at about minute 0 and the renewal at minute 4, the next read falls 1
        // ms before minute 9 and is still answered from the kept code.
        const UtcTime renewed = c.clock->wallNow();

        // The kept code is older than five minutes, the window is not.
        c.clock->advance(std::chrono::duration_cast<std::chrono::milliseconds>(renewed + 5min - 1ms - c.clock->wallNow()));
        // An answer from the kept result must not renew the window; otherwise the step of 1 ms
        // below would not reach its end.
        c.run(s.getReferralCode());
        QCOMPARE(c.count("GET /affiliate"), 1);

        // Exactly five minutes after the last success it asks again.
        c.clock->advance(1ms);
        c.run(s.getReferralCode());
        QCOMPARE(c.count("GET /affiliate"), 2);
    }

    void signOutForgetsTheSessionsReferralData()
    {
        c.signIn();
        c.run(referral()->loadReferralCode());
        c.run(referral()->loadReferralRules());
        c.run(referral()->loadReferralShortDomains());
        // Makes sure there is something to forget, so that the empty values after the sign-out
        // mean something.
        QVERIFY(!referral()->referralCode().isEmpty());
        QCOMPARE(referral()->referralTierCount(), 3);
        QVERIFY(!referral()->commissionStats().empty());

        c.run(c.provider->logout(true));
        QCOMPARE(referral()->referralCode(), QString());
        QCOMPARE(referral()->referralTierCount(), 0);
        // 50 is the offset the slice holds when no rules are loaded.
        QCOMPARE(referral()->serverCountOffset(), 50);
        QVERIFY(referral()->commissionStats().empty());
        QCOMPARE(referral()->referralShortDomains(), QStringList{QStringLiteral("go.lumvaren.test")});

        // Signed in again (the window is fresh): nothing kept is answered.
        c.signIn();
        // Counted after the sign-in, so that requests made by the sign-in itself do not enter into
        // the comparison.
        const int codes = c.count("GET /affiliate");
        const int stats = c.count("GET /commission");
        QCOMPARE(c.run(c.service->getReferralCode()).code, 0);
        QCOMPARE(c.run(c.service->getCommissionStats()).code, 0);
        QCOMPARE(c.count("GET /affiliate"), codes + 1);
        QCOMPARE(c.count("GET /commission"), stats + 1);
    }

    void answerAfterSignOutIsNotKept()
    {
        c.signIn();
        // Holds the answer back for 20 s, long enough for the sign-out to finish while the read is
        // still open.
        PeerFault late;
        late.delayMs = 20000;
        c.peer->setFault(QStringLiteral("GET /affiliate"), late);
        // Made before the read: the answer held back on purpose does not
        // hold the clock, and once it is on its way it does.
        const DriveOptions drive = c.peers.driveOptions(c.kDrive.realQuiet);
        TaskWatch<ResultMap> read(c.service->getReferralCode());
        // Waits until the request has reached the peer, so that it belongs to the old session.
        // Signing out earlier would test a different case.
        QVERIFY(settle([&] { return c.count("GET /affiliate") == 1; }));
        c.run(c.provider->logout(true));
        QVERIFY(!read.done());
        QVERIFY(driveFakeClock(*c.clock, [&] { return read.done(); }, drive));
        // The caller that waited still gets its answer; it is only not kept for the next session.
        // The second request at the end shows that.
        QCOMPARE(read.value()->code, 0);
        c.peer->clearFaults();

        // Signed in again, with a fresh window: the old session's code is not
        // answered.
        c.signIn();
        c.run(c.service->getReferralCode());
        QCOMPARE(c.count("GET /affiliate"), 2);
    }

    void rateLimitedReadsKeepWhatIsShown()
    {
        c.signIn();
        c.run(referral()->loadCommissionHistory());
        // Copies of what is shown now, to compare with after the limited reads.
        const Json stats = referral()->commissionStats();
        const Json records = referral()->commissionRecords();
        QVERIFY(stats.contains("total_earned"));

        // Within five minutes the statistics would be answered from the kept result and never meet
        // the 429.
        c.clock->advance(6min); // the window has passed
        const PeerFault limited = envelopeFault(429, QStringLiteral("Too many requests"));
        c.peer->setFault(QStringLiteral("GET /commission"), limited);
        c.peer->setFault(QStringLiteral("POST /commission"), limited);
        // The service reports the 429 and hands back the kept statistics with it. The slice below
        // turns this into no visible change and no error text.
        const ResultMap raw = c.run(c.service->getCommissionStats());
        QCOMPARE(raw.code, 429);
        QCOMPARE(raw.message, QStringLiteral("Rate limit exceeded. Using cached data."));
        QVERIFY(raw.data);
        COMPARE_JSON(*raw.data, stats);

        c.run(referral()->loadCommissionHistory());
        COMPARE_JSON(referral()->commissionStats(), stats);
        COMPARE_JSON(referral()->commissionRecords(), records);
        QCOMPARE(lastError(), QString());
    }

    void commissionCacheShowsFirstUnlessForced()
    {
        c.signIn();
        // Marker values that differ from the peer's, so that cached and fresh data can be told
        // apart.
        const Json cachedStats{{"total_earned", 1}};
        const Json cachedRecords = Json::array({Json{{"id", 99}}});
        c.settings->saveCommissionStatsCache(cachedStats);
        c.settings->saveCommissionHistoryCache(cachedRecords);
        {
            // Checked before the clock is driven: the cached values must already show while the
            // requests are on their way. The block ends the watch before the new run begins.
            TaskWatch<bool> load(referral()->loadCommissionHistory());
            COMPARE_JSON(referral()->commissionStats(), cachedStats);
            COMPARE_JSON(referral()->commissionRecords(), cachedRecords);
            QVERIFY(driveFakeClock(*c.clock, [&] { return load.done(); }, c.kDrive));
        }
        QVERIFY(referral()->commissionStats() != cachedStats);

        c.newRun();
        c.signIn();
        // Saved again, so that the markers are certain to be in the cache when the forced load
        // starts. The empty statistics right after the start then show that forcing passes the
        // cache by.
        c.settings->saveCommissionStatsCache(cachedStats);
        c.settings->saveCommissionHistoryCache(cachedRecords);
        TaskWatch<bool> forced(c.provider->referral()->loadCommissionHistory(true));
        QVERIFY(c.provider->referral()->commissionStats().empty());
        QVERIFY(driveFakeClock(*c.clock, [&] { return forced.done(); }, c.kDrive));
        QVERIFY(c.provider->referral()->commissionStats().contains("total_earned"));
    }

    void referralCodeFallsBackToTheUsersOwn()
    {
        c.signIn();
        // Remembers the code from the user record before it is set to null, to put it back for the
        // second half.
        const QString own = QString::fromStdString((*c.service->currentUser())["referral_code"].get<std::string>());
        QVERIFY(!own.isEmpty());
        c.peer->setFault(QStringLiteral("GET /affiliate"), envelopeFault(500, QStringLiteral("down")));

        // Without a code of the user's own the failure is the error.
        c.service->setUserMember("referral_code", nullptr);
        TaskWatch<bool> load(referral()->loadReferralCode());
        // The dots stand in while the load runs. They must not stay after a failure, so the code
        // is empty again at the end.
        QCOMPARE(referral()->referralCode(), QStringLiteral("..."));
        QVERIFY(driveFakeClock(*c.clock, [&] { return load.done(); }, c.kDrive));
        QCOMPARE(referral()->referralCode(), QString());
        QCOMPARE(lastError(), QStringLiteral("Failed to load referral code"));

        // With one, it is the code and no error.
        c.service->setUserMember("referral_code", own.toStdString());
        // The request fails just as before, but the user's own code now covers it; the error text
        // of the first load is cleared as well, and the tier is 1.
        c.run(referral()->loadReferralCode());
        QCOMPARE(referral()->referralCode(), own);
        QCOMPARE(lastError(), QString());
        QCOMPARE(referral()->referralTier(), 1);
    }

    void downlineCountsThisMonthFromTheFirstInstant()
    {
        c.signIn();
        // The clock stands at 2026-01-01 12:00 UTC.
        const Json level1 = Json::array({Json{{"created_at", "2026-01-01T00:00:00Z"}},
                                         Json{{"created_at", "2025-12-31T23:59:59Z"}},
                                         Json{{"created_at", "2026-01-01T00:00:00"}}, nullptr, Json::object(),
                                         Json{{"created_at", "not a time"}}});
        // 01:30 at +02:00 is 23:30 UTC on 31 December, so this entry is not of this month although
        // its text says January.
        const Json level2 = Json::array({Json{{"created_at", "2026-01-01T01:30:00+02:00"}}});
        c.settings->saveDownlineCache(Json{{"levels", 3}, {"downline", Json::array({level1, level2, nullptr})}});
        // With the request failing, the numbers can only come from the cached downline.
        c.peer->setFault(QStringLiteral("POST /affiliate"), envelopeFault(500, QStringLiteral("down")));
        c.run(referral()->loadDownline());
        // The keys count levels from 0. All six entries of the first level count as members, even
        // null and the ones without a usable time. Only two joined this month: midnight with the Z
        // and midnight without a zone. The null level gives 0 and still has its key.
        QCOMPARE(referral()->downlineCountsByLevel(), (QMap<int, qint64>{{0, 6}, {1, 1}, {2, 0}}));
        QCOMPARE(referral()->downlineJoinedThisMonth(), (QMap<int, qint64>{{0, 2}, {1, 0}, {2, 0}}));
    }
};

} // namespace tst_referralstate_ns

// The moc output is included after this because the class with Q_OBJECT is defined in a .cpp and
// must be complete by then.
LUMVAREN_TEST_GUILESS_MAIN(tst_referralstate_ns::TestReferralState)
#include "tst_referralstate.moc"
