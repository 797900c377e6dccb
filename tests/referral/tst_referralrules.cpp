// The referral page's rules without a screen: links from codes, short
// domains and the web site; the rewards ladder; the leaderboard; the money,
// date and badge texts.
#include "applocalizations.h"
#include "referralformat.h"
#include "referralladder.h"
#include "referralleaderboard.h"
#include "referrallinks.h"
#include "testmain.h"
#include "tiervocabulary.h"

#include <QTest>

#include <cmath>

namespace tst_referralrules_ns {

using namespace ReferralLinkRules;

namespace {

// One tier as the backend's JSON would give it. `direct` is the rate of level 1 and `indirect`
// holds those of level 2 onwards; `threshold` may be an object or a bare number, which is why it
// is taken as Json.
Json tierRecord(const char *name, qint64 direct, Json indirect, Json threshold)
{
    return Json{{"name", name}, {"direct_commission", direct}, {"indirect_commission", std::move(indirect)}, {"threshold", std::move(threshold)}};
}

// Five tiers, tier n paying n levels, with rising thresholds.
Json fiveTiers()
{
    // Tier n stands at index n - 1, so the tier after n is at index n. Gold, tier 3, has 20 and
    // then 10 and 5: three levels. Threshold commissions are in cents. Several tests below rely on
    // these numbers, so a change here changes their expected values.
    return Json::array({
        tierRecord("Bronze", 20, Json::array(), Json{{"member", 0}, {"commission", 0}}),
        tierRecord("Silver", 20, Json::array({10}), Json{{"member", 10}, {"commission", 10000}}),
        tierRecord("Gold", 20, Json::array({10, 5}), Json{{"member", 25}, {"commission", 25000}}),
        tierRecord("Platinum", 25, Json::array({10, 5, 3}), Json{{"member", 50}, {"commission", 50000}}),
        tierRecord("Diamond", 30, Json::array({10, 5, 3, 2}), Json{{"member", 100}, {"commission", 100000}}),
    });
}

} // namespace

// Each slot is one test, and a slot ending in _data supplies the rows for its namesake. The tests
// build their own JSON and share no data members; what they do share is process-wide, the language
// and the TZ variable, so a test that changes either puts it back before it compares.
class TestReferralRules : public QObject
{
    Q_OBJECT

private slots:
    // The expected level names, share messages and dates below are English text, so the language
    // is fixed before the first test.
    void initTestCase() { AppLocalizations::instance()->useLanguage(QStringLiteral("en")); }

    // ---- links -----------------------------------------------------------------

    void siteLink_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("link");
        QTest::newRow("bare site") << "https://lumvaren.test" << "AB12" << "https://lumvaren.test/r/AB12";
        QTest::newRow("trailing slash") << "https://lumvaren.test/" << "AB12" << "https://lumvaren.test/r/AB12";
        // The doubled slash at the front and the one at the end both go before /r/AB12 is
        // appended, and the query moves behind the new path. Appending to the raw string would
        // have put the code after the fragment.
        QTest::newRow("path and query kept, fragment dropped")
            << "https://lumvaren.test//en/join/?ref=app#top" << "AB12" << "https://lumvaren.test/en/join/r/AB12?ref=app";
        QTest::newRow("port kept") << "https://lumvaren.test:8443" << "AB12" << "https://lumvaren.test:8443/r/AB12";
        QTest::newRow("code trimmed") << "https://lumvaren.test" << "  AB12 " << "https://lumvaren.test/r/AB12";
        // Left as it is, the slash would split the code into two path segments; as %2F it stays
        // within one.
        QTest::newRow("slash and blank encoded in the segment")
            << "https://lumvaren.test" << "a/b c" << "https://lumvaren.test/r/a%2Fb%20c";
        // Three dots stand for a code that is not there yet. The result is the site itself, not a
        // link ending in /r/...
        QTest::newRow("placeholder: bare site") << "https://lumvaren.test" << "..." << "https://lumvaren.test";
        // A code of blanks is empty once trimmed, so no /r/ segment is added and the site's own
        // path and query stay.
        QTest::newRow("blank code: bare site with path") << "https://lumvaren.test/en?x=1" << "   " << "https://lumvaren.test/en?x=1";
    }
    void siteLink()
    {
        QFETCH(QString, site);
        QFETCH(QString, code);
        QFETCH(QString, link);
        // The code comes first and the site second; both are strings, so swapping them would still
        // compile.
        QCOMPARE(buildReferralLink(code, site), link);
    }

    void shortLink_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("link");
        // Only the host survives: blanks are trimmed, the host is lower-cased, and the path and
        // query are dropped. The fixed path and the code are then put behind https.
        QTest::newRow("scheme, case, path, query and blanks")
            << " HTTPS://Short.Example/x?y " << "CODE" << "https://short.example/13011903/CODE";
        // The result is https whatever scheme the entry carries.
        QTest::newRow("http scheme and fragment") << "http://s.example#f" << "CODE" << "https://s.example/13011903/CODE";
        QTest::newRow("code encoded") << "s.example" << " a/b c " << "https://s.example/13011903/a%2Fb%20c";
        // From here to the scheme-only row the domain is refused, and a refusal is an empty string
        // rather than an error. An entry has to be a plain host name of at least two labels.
        QTest::newRow("user info refused") << "user@host.example" << "CODE" << "";
        QTest::newRow("port refused") << "host.example:8443" << "CODE" << "";
        // Four labels joined by dots would pass a check that only looks for a dot, so addresses
        // need a rule of their own.
        QTest::newRow("IP address refused") << "192.168.1.20" << "CODE" << "";
        QTest::newRow("single label refused") << "localhost" << "CODE" << "";
        QTest::newRow("bad characters refused") << "sh_ort.example" << "CODE" << "";
        QTest::newRow("scheme only") << "https://" << "CODE" << "";
        // The domain is good but there is no code, so there is no short link at all; the site link
        // in the same case still gives the bare site.
        QTest::newRow("placeholder code") << "s.example" << "..." << "";
    }
    void shortLink()
    {
        QFETCH(QString, domain);
        QFETCH(QString, code);
        QFETCH(QString, link);
        QCOMPARE(buildDomainReferralLink(code, domain), link);
    }

    // Entries may be strings or maps with a `domain` key, and the first usable one wins.
    void firstDomainSkipsUnusableEntries()
    {
        // In order: blank, not a string, user info inside a map, a port, then the first good
        // entry. The last one is good too and shows that the search stops at the first.
        const QVariantList entries{QStringLiteral("  "), 42, QVariantMap{{QStringLiteral("domain"), QStringLiteral("user@host")}},
                                   QStringLiteral("host:8443"), QVariantMap{{QStringLiteral("domain"), QStringLiteral(" Go.Example/p ")}},
                                   QStringLiteral("later.example")};
        // Trimmed, but with its case and path kept: lower-casing and dropping the path are left to
        // buildDomainReferralLink().
        QCOMPARE(firstReferralDomain(entries), QStringLiteral("Go.Example/p"));
        // With no usable entry the result is empty, which leads to a page with the site link
        // alone.
        QCOMPARE(firstReferralDomain(QStringList{QStringLiteral("user@host"), QStringLiteral(" ")}), QString());
    }

    void linksAndShareMessage()
    {
        const QString site = QStringLiteral("https://lumvaren.test");
        // "bad host" has a blank inside and is passed over for the second entry, and the code is
        // trimmed once for both links.
        const ReferralLinks both = buildReferralLinks({QStringLiteral("bad host"), QStringLiteral("s.example")}, QStringLiteral(" AB12 "), site);
        QCOMPARE(both, (ReferralLinks{QStringLiteral("AB12"), QStringLiteral("https://s.example/13011903/AB12"),
                                      QStringLiteral("https://lumvaren.test/r/AB12")}));
        // The short link is preferred whenever there is one.
        QCOMPARE(both.preferredLink(), both.domainLink);
        const QString withShort = referralShareMessage(*AppLocalizations::instance(), both);
        QCOMPARE(withShort, QStringLiteral("Use my referral code AB12: download directly from https://s.example/13011903/AB12 "
                                           "or check official website https://lumvaren.test/r/AB12"));

        // The only domain is unusable, so the short link is empty, the site link takes its place
        // as the preferred one, and the message drops its download part instead of showing a gap.
        const ReferralLinks siteOnly = buildReferralLinks({QStringLiteral("user@host")}, QStringLiteral("AB12"), site);
        QCOMPARE(siteOnly.domainLink, QString());
        QCOMPARE(siteOnly.preferredLink(), siteOnly.siteLink);
        QCOMPARE(referralShareMessage(*AppLocalizations::instance(), siteOnly),
                 QStringLiteral("Use my referral code AB12: check official website https://lumvaren.test/r/AB12"));

        // With the placeholder the code itself comes out empty too, so the dots never reach a
        // message; the usable domain makes no difference.
        const ReferralLinks loading = buildReferralLinks({QStringLiteral("s.example")}, QStringLiteral("..."), site);
        QCOMPARE(loading, (ReferralLinks{QString(), QString(), site}));
    }

    // ---- ladder ----------------------------------------------------------------

    void ladder_data()
    {
        // `levels` is the number of levels shown for the tier, and `next` is the tier named on the
        // card for moving up.
        QTest::addColumn<qint64>("tier");
        QTest::addColumn<int>("levels");
        QTest::addColumn<QString>("next"); // empty: no next-tier card
        QTest::addColumn<QColor>("nextColor");
        QTest::newRow("tier 0") << qint64(0) << 0 << QString() << QColor();
        QTest::newRow("negative tier") << qint64(-3) << 0 << QString() << QColor();
        // Silver would be the next tier here, yet tier 1 gets no card; the cards in these rows
        // start above it.
        QTest::newRow("tier 1: direct only, no next card") << qint64(1) << 1 << QString() << QColor();
        // Tier 3 looks ahead to index 3 of the list, which is Platinum.
        QTest::newRow("tier 3 of 5: Platinum style next") << qint64(3) << 3 << "Platinum" << QColor(0x9C, 0x27, 0xB0);
        QTest::newRow("tier 4 of 5: Diamond next") << qint64(4) << 4 << "Diamond" << QColor(0x00, 0xBC, 0xD4);
        QTest::newRow("tier at the count") << qint64(5) << 5 << QString() << QColor();
        // A tier beyond the list shows the last record's levels: Diamond's direct rate and four
        // indirect ones make 5. Using 9 as an index would run off the array.
        QTest::newRow("tier above the count") << qint64(9) << 5 << QString() << QColor();
    }
    void ladder()
    {
        QFETCH(qint64, tier);
        QFETCH(int, levels);
        QFETCH(QString, next);
        QFETCH(QColor, nextColor);
        // The two empty maps are members and new members by level, and the empty object is the
        // earnings; missing figures must not stop the ladder from being built.
        const ReferralLadder l = ReferralLadder::build(tier, fiveTiers(), {}, {}, Json::object());
        // `empty` means that there are no tier records, not that there are no levels: tiers 0 and
        // -3 show no level and still pass here.
        QVERIFY(!l.empty);
        QCOMPARE(l.visibleLevels.size(), levels);
        QCOMPARE(l.next.has_value(), !next.isEmpty());
        // Rows without a card are valid, so the optional is read only when it holds a value.
        if (l.next) {
            QCOMPARE(l.next->name, next);
            QCOMPARE(l.next->color, nextColor);
        }
    }

    void ladderLevelsAndMoney()
    {
        // Tier 3: members keyed by level index, commission by distance text,
        // a null sum read as 0.
        const Json stats{{"total_earned", 1700}, {"by_distance", Json{{"1", 1500}, {"2", nullptr}, {"3", 200}, {"x", 9}}}};
        // The members, 4, 2 and 1, are keyed from 0, while the commissions are keyed from "1", so
        // level index 0 has to be matched with distance "1". The key "x" is no distance and must
        // be ignored.
        const ReferralLadder l = ReferralLadder::build(3, fiveTiers(), {{0, 4}, {1, 2}, {2, 1}}, {{0, 1}}, stats);
        QCOMPARE(l.visibleLevels.size(), 3);
        QStringList money, names;
        for (const LevelEntry &level : l.visibleLevels) {
            money << ReferralFormat::formatPriceAud(level.commissionCents);
            names << level.name;
        }
        // Distance "1" holds 1500 cents and "3" holds 200, which together are the 1700 of
        // total_earned.
        QCOMPARE(money, (QStringList{"A$15.00", "A$0.00", "A$2.00"}));
        QCOMPARE(names, (QStringList{"Direct Referral", "Secondary Referral", "Tertiary Referral"}));
        QCOMPARE(l.visibleLevels[0].members, 4);
        QCOMPARE(l.visibleLevels[0].newThisMonth, 1);
        // Level index 1 has no entry in the map of new members, and a missing entry counts as 0.
        QCOMPARE(l.visibleLevels[1].newThisMonth, 0);
        // The third level takes the second indirect rate of Gold: 20, 10, then 5.
        QCOMPARE(l.visibleLevels[2].commissionRate, 5);
        QCOMPARE(l.visibleLevels[1].color, QColor(0x13, 0x79, 0x5B));
        // Next (Platinum): 7 of 50 members, A$17.00 of A$500.00.
        QCOMPARE(l.next->totalMembers, 7);
        // The needs come from Platinum's threshold, the tier being aimed at, not from Gold's.
        QCOMPARE(l.next->needMembers, 50);
        QCOMPARE(l.next->needCommission, 50000);
        // Short on both counts: 7 is below 50, and 1700 cents is below 50000.
        QVERIFY(!l.next->membersMet && !l.next->commissionMet);
        QCOMPARE(l.next->membersProgress, 7.0 / 50.0);
    }

    // More levels than there are names and colours for: the sixth has to fall back instead of
    // reading past a table.
    void sixRatesAtTierSix()
    {
        // A single record for tier 6, so the tier is beyond the list and this record is used: one
        // direct and five indirect rates make six levels. The threshold is a bare number here.
        Json tiers = Json::array({tierRecord("Elite", 20, Json::array({10, 5, 3, 2, 1}), Json(5))});
        const ReferralLadder l = ReferralLadder::build(6, tiers, {}, {}, Json::object());
        QCOMPARE(l.visibleLevels.size(), 6);
        // Without a name of its own, the level gets the generic one with its number, index 5 plus
        // 1, together with the grey colour.
        QCOMPARE(l.visibleLevels[5].name, QStringLiteral("Direct Referral L6"));
        QCOMPARE(l.visibleLevels[5].color, QColor(0x9E, 0x9E, 0x9E));
        QCOMPARE(l.visibleLevels[5].icon.codePoint, char32_t(0xF57D));
        QCOMPARE(l.visibleLevels[5].commissionRate, 1);
        // Tier 6 is past the one tier in the list, so nothing comes next.
        QVERIFY(!l.next);
    }

    void requirementsMetAndNeverNaN_data()
    {
        QTest::addColumn<QByteArray>("threshold");
        QTest::addColumn<qint64>("members");
        QTest::addColumn<qint64>("earned");
        QTest::addColumn<bool>("membersMet");
        QTest::addColumn<double>("membersProgress");
        QTest::addColumn<bool>("commissionMet");
        QTest::addColumn<double>("commissionProgress");
        // Plain division would be 0 / 0, which is NaN. A requirement of zero counts as met, with
        // full progress.
        QTest::newRow("zero requirements: met and full") << QByteArray(R"({"member":0,"commission":0})") << qint64(0) << qint64(0)
                                                         << true << 1.0 << true << 1.0;
        // 120 of 50 members would be 2.4, so progress is capped at 1. The two requirements are
        // judged apart: commission stands at 50 of 100.
        QTest::newRow("over the requirement: full") << QByteArray(R"({"member":50,"commission":100})") << qint64(120) << qint64(50)
                                                    << true << 1.0 << false << 0.5;
        // 8 is the member requirement, and 2 of 8 is 0.25. The commission requirement is absent,
        // which is not the same as zero: zero would count as met.
        QTest::newRow("bare number: members only") << QByteArray("8") << qint64(2) << qint64(0) << false << 0.25 << false << 0.0;
        // 25 members against the default of 50 give 0.5; earning exactly the 1000 required is
        // enough.
        QTest::newRow("missing members: 50") << QByteArray(R"({"commission":1000})") << qint64(25) << qint64(1000)
                                             << false << 0.5 << true << 1.0;
    }
    void requirementsMetAndNeverNaN()
    {
        QFETCH(QByteArray, threshold);
        QFETCH(qint64, members);
        QFETCH(qint64, earned);
        Json tiers = fiveTiers();
        // Index 2 is Gold, the tier after tier 2, so this replaces the threshold the card reads.
        // Parsing raw text lets a row supply an object or a bare number.
        tiers[2]["threshold"] = Json::parse(threshold.toStdString());
        const ReferralLadder l = ReferralLadder::build(2, tiers, {{0, members}}, {}, Json{{"total_earned", earned}});
        QVERIFY(l.next);
        // QTEST compares with the named column of the current row, so these columns need no
        // QFETCH.
        QTEST(l.next->membersMet, "membersMet");
        QTEST(l.next->commissionMet, "commissionMet");
        QVERIFY(!std::isnan(l.next->membersProgress) && !std::isnan(l.next->commissionProgress));
        QTEST(l.next->membersProgress, "membersProgress");
        QTEST(l.next->commissionProgress, "commissionProgress");
    }

    void emptyLadder()
    {
        // Members and a tier but no tier records: nothing may be looked up in the empty list, and
        // the four members alone produce no level.
        const ReferralLadder l = ReferralLadder::build(3, Json::array(), {{0, 4}}, {}, Json::object());
        QVERIFY(l.empty);
        QVERIFY(l.visibleLevels.isEmpty());
        QVERIFY(!l.next);
    }

    void tierVocabulary()
    {
        QCOMPARE(TierVocabulary::tierLabel(QStringLiteral("Gold")), QStringLiteral("Gold"));
        // Elite is not one of the five tiers above; a name like that must come back unchanged
        // rather than blank.
        QCOMPARE(TierVocabulary::tierLabel(QStringLiteral("Elite")), QStringLiteral("Elite"));
        QCOMPARE(TierVocabulary::tierIcon(QStringLiteral("anything")).codePoint, char32_t(0xF5A2));
        // Tiers outside the styled range are held to its ends: 0 takes the first style and 9 the
        // last, index 4.
        QCOMPARE(TierVocabulary::styleIndexOfTier(0), 0);
        QCOMPARE(TierVocabulary::styleIndexOfTier(9), 4);
        AppLocalizations::instance()->useLanguage(QStringLiteral("de"));
        const QString german = TierVocabulary::tierLabel(QStringLiteral("Silver"));
        // English returns before the comparison because a failing QCOMPARE leaves the function at
        // once, which would leave German set for the tests that follow.
        AppLocalizations::instance()->useLanguage(QStringLiteral("en"));
        QCOMPARE(german, QStringLiteral("Silber"));
    }

    // ---- leaderboard -----------------------------------------------------------

    void leaderboardTopTenOverEveryLevel()
    {
        // 25 members on three levels; the biggest earner sits at distance 2.
        Json downline = Json::array({Json::array(), Json::array(), Json::array()});
        // 37 and 25 share no factor, so the products modulo 25 are all different and there are no
        // ties: i = 1 gives 1200, i = 2 gives 2400. The order is scrambled and spread over the
        // levels, so neither input order nor sorting within a level would pass.
        for (int i = 0; i < 25; ++i)
            downline[size_t(i % 3)].push_back(Json{{"count", i}, {"commission", (i * 37) % 25 * 100}});
        // Index 1 is distance 2, as distances count from 1.
        downline[1].push_back(Json{{"count", 3}, {"commission", 999999}});
        // Has to be read as zeros, and so must not reach the top ten.
        downline[0].push_back(Json{{"id", 77}}); // no count, no commission
        const QList<LeaderboardRow> rows = ReferralLeaderboard::build(Json{{"downline", downline}});
        // 27 members in all, cut to ten.
        QCOMPARE(rows.size(), 10);
        QCOMPARE(rows[0].commission, 999999);
        QCOMPARE(rows[0].distance, 2);
        QCOMPARE(TierVocabulary::distanceColor(rows[0].distance), QColor(0x13, 0x79, 0x5B));
        // Starts at 1 because each row is compared with the one before it.
        for (int i = 1; i < rows.size(); ++i)
            QVERIFY2(rows[i - 1].commission >= rows[i].commission, qPrintable(QString::number(i)));
        // Row 0 is the big earner, so rows 1 to 9 run from 2400 down to 2400 - 8 * 100.
        QCOMPARE(rows[9].commission, 1600); // the 25 sums are 0, 100, ... 2400 once each
    }

    void leaderboardEdges()
    {
        QVERIFY(ReferralLeaderboard::build(Json::object()).isEmpty());
        // A null where a level's list should be is read as a level without members.
        QVERIFY(ReferralLeaderboard::build(Json{{"downline", Json::array({Json::array(), nullptr})}}).isEmpty());
        // The five empty levels keep their places, so the lone member is at distance 6, not 1.
        const QList<LeaderboardRow> one
            = ReferralLeaderboard::build(Json{{"downline", Json::array({Json::array(), Json::array(), Json::array(), Json::array(),
                                                                        Json::array(), Json::array({Json{{"commission", 5}}})})}});
        QCOMPARE(one.size(), 1);
        QCOMPARE(one[0].distance, 6);
        QCOMPARE(one[0].count, 0);
        QCOMPARE(TierVocabulary::distanceColor(6), QColor(0x9E, 0x9E, 0x9E));
    }

    // ---- texts -----------------------------------------------------------------

    void money_data()
    {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("text");
        QTest::newRow("1234") << qint64(1234) << "A$12.34";
        QTest::newRow("0") << qint64(0) << "A$0.00";
        // Cents are padded to two digits; without that, 5 would read as A$0.5.
        QTest::newRow("5") << qint64(5) << "A$0.05";
        // The sign appears once, after the currency mark; splitting -150 with / and % makes both
        // parts negative.
        QTest::newRow("negative") << qint64(-150) << "A$-1.50";
        // The dollar part is 2^53 + 1, the first whole number a double cannot hold, so a route
        // through floating point would lose the last digit.
        QTest::newRow("huge, exact") << qint64(900719925474099312) << "A$9007199254740993.12";
    }
    void money()
    {
        QFETCH(qint64, cents);
        QTEST(ReferralFormat::formatPriceAud(cents), "text");
    }

    void longDateIsTheUtcDate_data()
    {
        QTest::addColumn<QByteArray>("zone");
        // The local zone must not matter. At this instant Auckland is already on 6 March, so a
        // formatter using local time fails in that row.
        QTest::newRow("UTC") << QByteArray("UTC");
        QTest::newRow("Auckland") << QByteArray("Pacific/Auckland");
        QTest::newRow("Honolulu") << QByteArray("Pacific/Honolulu");
    }
    void longDateIsTheUtcDate()
    {
        QFETCH(QByteArray, zone);
        const QByteArray before = qgetenv("TZ");
        qputenv("TZ", zone);
        // Makes the C library read TZ again; setting the variable alone may not change the zone in
        // use.
        tzset();
        const QString late = ReferralFormat::formatLongDate(QStringLiteral("2025-03-05T23:30:00Z"));
        // The same instant as the one above, written with an offset: 01:30 at +02:00 is 23:30 UTC
        // on the day before.
        const QString offset = ReferralFormat::formatLongDate(QStringLiteral("2025-03-06T01:30:00+02:00"));
        // The zone is put back before any comparison, since a failing one returns early and would
        // leave it for later tests.
        qputenv("TZ", before);
        tzset();
        QCOMPARE(late, QStringLiteral("5 Mar 2025"));
        QCOMPARE(offset, QStringLiteral("5 Mar 2025"));
        // Text that is no date gives an empty string.
        QCOMPARE(ReferralFormat::formatLongDate(QStringLiteral("soon")), QString());
    }

    void badgesAndPeriods()
    {
        QCOMPARE(ReferralFormat::distanceBadge(1), QStringLiteral("D1"));
        QCOMPARE(ReferralFormat::distanceBadge(4), QStringLiteral("D4"));
        QCOMPARE(ReferralFormat::distanceBadge(12), QStringLiteral("D12"));
        QCOMPARE(ReferralFormat::periodLabel(QStringLiteral("year")), QStringLiteral("Year"));
        // An unknown period is shown in capitals rather than dropped.
        QCOMPARE(ReferralFormat::periodLabel(QStringLiteral("decade")), QStringLiteral("DECADE"));
        QCOMPARE(TierVocabulary::distanceColor(4), QColor(0x3B, 0xBF, 0xB2));
        // Distances start at 1, so 0 gets the same grey as distances beyond the coloured ones.
        QCOMPARE(TierVocabulary::distanceColor(0), QColor(0x9E, 0x9E, 0x9E));
    }
};

} // namespace tst_referralrules_ns

// The class sits in a namespace of its own, hence the qualified name; the moc include below is
// needed because its Q_OBJECT is in a .cpp.
LUMVAREN_TEST_GUILESS_MAIN(tst_referralrules_ns::TestReferralRules)
#include "tst_referralrules.moc"
