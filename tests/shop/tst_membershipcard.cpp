// The membership card's derived values on the fake clock, the bonus list's
// rules and the package the renew and upgrade actions open.
#include "applocalizations.h"
#include "bonusboard.h"
#include "fakeclock.h"
#include "membershipcard.h"
#include "testmain.h"
#include "upgradepackage.h"

#include "recordjson.h"

#include <QTest>

#include <memory>

namespace tst_membershipcard_ns {

using namespace std::chrono_literals;

namespace {

// Checks the membership card's facts, the bonus list and the choice of the upgrade package on
// plain JSON, without a server. The card tests count from kNow, noon UTC on 10 March 2026: init()
// puts a FakeClock there, at() writes times as offsets from it, and factsOf() takes no time
// argument, so what it reports follows that clock. Many expected texts are built with the same
// AppLocalizations calls the code can use, others are written out in English. The language is
// therefore shared state, set once at the start and put back by the test that changes it.
const UtcTime kNow = UtcTime::fromUtcFields(2026, 3, 10, 12, 0, 0);

// A negative offset lies in the past. Hours, minutes and seconds convert to microseconds without
// loss, so sums such as 10 * 24h + 30s can be passed directly.
QString at(std::chrono::microseconds offset)
{
    return RecordJson::formatTime(kNow + offset);
}

// A null status leaves the member out altogether, which is a different case from an unknown word.
// The end is written even when empty, so that an empty text reaches the reader.
Json membershipMap(const char *status, const QString &expiredAt, const QString &updatedAt)
{
    Json m = Json::object();
    if (status)
        m["status"] = status;
    m["expired_at"] = expiredAt.toStdString();
    m["updated_at"] = updatedAt.toStdString();
    // Kept well away from updated_at so that the two cannot be confused: in the first row the
    // fraction is 10 of 30 days counted from the update, but would be 10 of 50 counted from the
    // creation.
    m["created_at"] = at(-40 * 24h).toStdString();
    return m;
}

} // namespace

class TestMembershipCard : public QObject
{
    Q_OBJECT

private slots:
    // Rows that spell out "7 days" or "12 hours" rely on English.
    void initTestCase() { AppLocalizations::instance()->useLanguage(QStringLiteral("en")); }
    // Runs before each row too, so time advanced in one test does not carry over into the next.
    void init() { m_clock = std::make_unique<FakeClock>(kNow); }
    // Destroying the clock here keeps two of them from being alive at once: the assignment in
    // init() would build the new clock before deleting the old one.
    void cleanup() { m_clock.reset(); }

    void cardFacts_data();
    void cardFacts();
    void cardFollowsTheClock();
    void bonusOrderAndStates();
    void bonusTexts_data();
    void bonusTexts();
    void bonusTextsWhereTheUnitHoldsTheCount();
    void upgradePackage_data();
    void upgradePackage();

private:
    std::unique_ptr<FakeClock> m_clock;
};

// Each row gives a status, an end and an update time, and the facts expected at kNow. The tone is
// compared just where there is a time text, and a fraction of -1 is skipped, so those cells say
// nothing in such rows.
void TestMembershipCard::cardFacts_data()
{
    QTest::addColumn<QByteArray>("status"); // "-" for no status member
    QTest::addColumn<QString>("expiredAt");
    QTest::addColumn<QString>("updatedAt");
    QTest::addColumn<bool>("expired");
    QTest::addColumn<bool>("trial");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("endLine");
    QTest::addColumn<QString>("timeLeft");
    QTest::addColumn<QString>("tone");
    QTest::addColumn<double>("fraction"); // -1: not checked

    AppLocalizations *l = AppLocalizations::instance();
    const QString active = l->active() + QStringLiteral(" ") + l->membership();
    const QString trial = l->trial() + QStringLiteral(" ") + l->membership();
    // Dates read day first and without leading zeros: ten days after 10 March is 20/3/2026.
    const QString endsIn10 = l->expiresOn(QStringLiteral("20/3/2026"));

    // Part days are cut off, so 10 days and 30 seconds read as 10 days. The update was 20 days
    // ago, which makes the whole span 30 days and the rest a third of it.
    QTest::newRow("active, a third left") << QByteArray("active") << at(10 * 24h + 30s) << at(-20 * 24h) << false << false
                                          << active << endsIn10 << l->daysRemaining(10) << "warning" << 1.0 / 3;
    QTest::newRow("3 days: error colour") << QByteArray("active") << at(3 * 24h + 30s) << at(-1 * 24h) << false << false
                                          << active << l->expiresOn(QStringLiteral("13/3/2026")) << l->daysRemaining(3)
                                          << "error" << -1.0;
    // Together with the other rows and cardFollowsTheClock this places the tones: error at 7 days
    // and fewer, warning at 8 and 10, primary at 15.
    QTest::newRow("15 days: primary") << QByteArray("active") << at(15 * 24h + 30s) << at(-1 * 24h) << false << false
                                      << active << l->expiresOn(QStringLiteral("25/3/2026")) << l->daysRemaining(15)
                                      << "primary" << -1.0;
    // Under an hour the text changes to whole minutes; the spare 30 seconds are dropped.
    QTest::newRow("30 min: minutes") << QByteArray("active") << at(30min + 30s) << at(-1 * 24h) << false << false
                                     << active << l->expiresOn(QStringLiteral("10/3/2026")) << l->minutesRemaining(30)
                                     << "error" << -1.0;
    // Under a day the text counts whole hours: 5 h 10 min is shown as 5.
    QTest::newRow("5 h: hours") << QByteArray("active") << at(5h + 10min) << at(-1 * 24h) << false << false << active
                                << l->expiresOn(QStringLiteral("10/3/2026")) << l->hoursRemaining(5) << "error" << -1.0;
    // Under a minute there is no time text, yet the membership still runs: expired stays false and
    // the line still says "expires".
    QTest::newRow("20 s: no time line") << QByteArray("active") << at(20s) << at(-1 * 24h) << false << false << active
                                        << l->expiresOn(QStringLiteral("10/3/2026")) << QString() << "error" << -1.0;
    // One day is left of the three since the update, hence a third.
    QTest::newRow("trial ends tomorrow") << QByteArray("trial") << at(24h + 30s) << at(-2 * 24h) << false << true << trial
                                         << l->expiresOn(QStringLiteral("11/3/2026")) << l->daysRemaining(1) << "error"
                                         << 1.0 / 3;
    // The trial flag stands for a running trial, so it is false once the end has passed, while the
    // title keeps the word for trial.
    QTest::newRow("trial ended: expired layout") << QByteArray("trial") << at(-24h) << at(-5 * 24h) << true << false
                                                 << trial << l->expiredOn(QStringLiteral("9/3/2026")) << QString()
                                                 << "error" << 0.0;
    // Not a running membership, whatever its end: the expired layout keeps
    // the server's word and says when it ends.
    QTest::newRow("inactive, end next month") << QByteArray("inactive") << at(30 * 24h) << at(-24h) << true << false
                                              << QStringLiteral("inactive ") + l->membership()
                                              << l->expiresOn(QStringLiteral("9/4/2026")) << l->daysRemaining(30)
                                              << "primary" << -1.0;
    // A word the card has no text for goes into the title as the server sent it, and it does not
    // count as running even with 30 days left.
    QTest::newRow("suspended, end next month") << QByteArray("suspended") << at(30 * 24h) << at(-24h) << true << false
                                               << QStringLiteral("suspended ") + l->membership()
                                               << l->expiresOn(QStringLiteral("9/4/2026")) << l->daysRemaining(30)
                                               << "primary" << -1.0;
    // Whether the membership runs is decided by the exact lower-case word, but the title still
    // shows the translated "active" for capitals.
    QTest::newRow("Active in capitals is not active") << QByteArray("ACTIVE") << at(30 * 24h) << at(-24h) << true << false
                                                      << active << l->expiresOn(QStringLiteral("9/4/2026"))
                                                      << l->daysRemaining(30) << "primary" << -1.0;
    // An end that cannot be read becomes the epoch, so a membership without a usable date counts
    // as expired and not as endless.
    QTest::newRow("empty end: expired on the epoch") << QByteArray("active") << QString() << at(-24h) << true << false
                                                     << active << l->expiredOn(QStringLiteral("1/1/1970")) << QString()
                                                     << "error" << 0.0;
    // Without a status the title is the membership word alone, with no blank in front of it.
    QTest::newRow("no status: the title alone") << QByteArray("-") << at(-24h) << at(-5 * 24h) << true << false
                                                << l->membership() << l->expiredOn(QStringLiteral("9/3/2026"))
                                                << QString() << "error" << 0.0;
    // 21:00 at +08:00 is 13:00 UTC: one hour left, not nine.
    QTest::newRow("offset end read at its instant") << QByteArray("active") << QStringLiteral("2026-03-10T21:00:00+08:00")
                                                    << QStringLiteral("2026-03-10T11:00:00Z") << false << false << active
                                                    << l->expiresOn(QStringLiteral("10/3/2026")) << l->hoursRemaining(1)
                                                    << "error" << 0.5;
}

void TestMembershipCard::cardFacts()
{
    QFETCH(QByteArray, status);
    QFETCH(QString, expiredAt);
    QFETCH(QString, updatedAt);
    // Turns the table's "-" back into a null pointer, so that the map has no status member.
    const Json map = membershipMap(status == "-" ? nullptr : status.constData(), expiredAt, updatedAt);
    const MembershipCard::Facts f = MembershipCard::factsOf(map);
    QTEST(f.expired, "expired");
    QTEST(f.trial, "trial");
    QTEST(f.statusTitle, "title");
    QTEST(f.endLine, "endLine");
    QTEST(f.timeLeftText, "timeLeft");
    // With no time text there is nothing to colour, so the tone is left unchecked.
    if (!f.timeLeftText.isEmpty())
        QTEST(f.timeLeftTone, "tone");
    QFETCH(double, fraction);
    // The tolerance takes up the spare 30 seconds in the rows: the trial's third comes out less
    // than 0.0001 off.
    if (fraction >= 0)
        QVERIFY2(qAbs(f.fraction - fraction) < 1e-3, qPrintable(QString::number(f.fraction)));
    // The label is checked for running memberships, where it is one of two translated words.
    if (!f.expired)
        QCOMPARE(f.statusLabel, f.trial ? AppLocalizations::instance()->trial() : AppLocalizations::instance()->active());
}

// A shown card reads the clock again by itself: the day count goes down and
// the card turns to the expired layout when the end passes.
void TestMembershipCard::cardFollowsTheClock()
{
    const Json map = membershipMap("active", at(8 * 24h + 10s), at(-24h));
    // The facts are a snapshot, so they must be taken again after each step of the clock to show a
    // change.
    MembershipCard::Facts f = MembershipCard::factsOf(map);
    QCOMPARE(f.timeLeftTone, QStringLiteral("warning"));
    // One day on, 7 days and 10 seconds are left: the count drops from 8 to 7, and the tone
    // changes from warning to error.
    m_clock->advance(24h);
    f = MembershipCard::factsOf(map);
    QCOMPARE(f.timeLeftText, AppLocalizations::instance()->daysRemaining(7));
    QCOMPARE(f.timeLeftTone, QStringLiteral("error"));
    // That makes 8 days and 11 seconds in total, one second past the end.
    m_clock->advance(7 * 24h + 11s);
    f = MembershipCard::factsOf(map);
    QVERIFY(f.expired);
    QCOMPARE(f.endLine, AppLocalizations::instance()->expiredOn(QStringLiteral("18/3/2026")));
}

// Six entries go in and four come out: the refer bonus is left out, and so is the entry that is
// not an object.
void TestMembershipCard::bonusOrderAndStates()
{
    const Json list = Json::parse(R"([
        {"name": "welcome_bonus", "days": 3, "available": true},
        {"name": "refer_bonus", "days": 7, "available": true},
        {"name": "double_points", "days": 1, "available": false, "claimed": true},
        {"name": "share_bonus", "days": 2, "available": false},
        "not a bonus",
        {"name": "share_bonus", "days": 1, "available": true, "claimed": true}
    ])");
    const Json shown = BonusBoard::shownBonuses(list);
    QStringList names;
    QStringList states;
    for (const Json &b : shown) {
        names << QString::fromStdString(b.value("name", std::string()));
        states << BonusBoard::cardState(b);
    }
    // Share bonuses move to the front and the others follow; within both groups the list's own
    // order stays. The days play no part: 2 comes before 1.
    QCOMPARE(names, QStringList({"share_bonus", "share_bonus", "welcome_bonus", "double_points"}));
    // Available wins over claimed; neither flag is locked.
    QCOMPARE(states, QStringList({"locked", "available", "available", "claimed"}));
    // A list with nothing but a refer bonus ends up empty, and an object in place of a list is
    // taken as having no bonuses.
    QVERIFY(BonusBoard::shownBonuses(Json::parse(R"([{"name": "refer_bonus"}])")).empty());
    QVERIFY(BonusBoard::shownBonuses(Json::object()).empty());

    QCOMPARE(BonusBoard::accentOf(QStringLiteral("welcome_bonus")), QColor(0, 150, 136));
    QCOMPARE(BonusBoard::accentOf(QStringLiteral("share_bonus")), QColor(156, 39, 176));
    // The double points share the purple of the share bonus; the welcome bonus has a colour of its
    // own.
    QCOMPARE(BonusBoard::accentOf(QStringLiteral("double_points")), QColor(156, 39, 176));
}

void TestMembershipCard::bonusTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<double>("days");
    QTest::addColumn<QString>("duration");
    AppLocalizations *l = AppLocalizations::instance();
    // A whole number of days is written without a decimal point although the value is a double.
    QTest::newRow("7 days") << "double_points" << "Double Points" << 7.0 << "7 days";
    // Each word gets one capital and the rest in lower case, so "VIP" becomes "Vip".
    QTest::newRow("1 day") << "VIP_week" << "Vip Week" << 1.0 << "1 day";
    // Two underscores enclose an empty word, which is kept, so two blanks remain between the
    // letters.
    QTest::newRow("1.6 days") << "a__b" << "A  B" << 1.6 << "1.6 days";
    // Below one day the value is turned into hours: 0.5 × 24 = 12. Known bonus names take their
    // translated title instead of one made from the name.
    QTest::newRow("half a day: hours") << "welcome_bonus" << l->welcomeBonus() << 0.5 << "12 hours";
    // 0.0625 × 24 = 1.5, so hours keep a fraction as days do.
    QTest::newRow("1.5 hours") << "share_bonus" << l->shareBonus() << 0.0625 << "1.5 hours";
    // 0.01 days are 0.24 hours, less than one, so minutes are used: 0.01 × 1440 = 14.4, shown as
    // 14.
    QTest::newRow("0.01 days: 14 minutes") << "x" << "X" << 0.01 << "14 minutes";
    QTest::newRow("nothing: 0 minutes") << "" << "" << 0.0 << "0 minutes";
}

void TestMembershipCard::bonusTexts()
{
    QFETCH(QString, name);
    QFETCH(double, days);
    QTEST(BonusBoard::bonusTitle(name), "title");
    QTEST(BonusBoard::bonusDurationText(days), "duration");
}

// Arabic writes the count into the unit's forms: the number stands there once.
void TestMembershipCard::bonusTextsWhereTheUnitHoldsTheCount()
{
    AppLocalizations::instance()->useLanguage(QStringLiteral("ar"));
    const QString fraction = BonusBoard::bonusDurationText(1.6);
    const QString hours = BonusBoard::bonusDurationText(0.5);
    // English comes back before the checks, because a failing QVERIFY2 leaves the function at once
    // and later tests would then run in Arabic.
    AppLocalizations::instance()->useLanguage(QStringLiteral("en"));
    QVERIFY2(fraction.contains(QStringLiteral("1.6")) && !fraction.contains(QStringLiteral("100")), qPrintable(fraction));
    // Exactly one 12: the number must not stand both in front of the unit and inside it.
    QCOMPARE(hours.count(QStringLiteral("12")), 1);
}

void TestMembershipCard::upgradePackage_data()
{
    QTest::addColumn<QByteArray>("products");
    QTest::addColumn<QByteArray>("picked"); // the id, or empty for none
    // Price decides first, which drops a; b and c both cost 900, so the longer period of 180 days
    // picks c.
    QTest::newRow("longest of the dearest") << QByteArray(R"([{"id":"a","price":500,"period":30},{"id":"b","price":900,"period":90},{"id":"c","price":900,"period":180}])")
                                            << QByteArray("c");
    QTest::newRow("whatever the order") << QByteArray(R"([{"id":"c","price":900,"period":180},{"id":"b","price":900,"period":90},{"id":"a","price":500,"period":30}])")
                                        << QByteArray("c");
    // With price and period equal the later entry wins, so a comparison that keeps the first one
    // would change the choice.
    QTest::newRow("equal packages: the later") << QByteArray(R"([{"id":"a","price":900,"period":90},{"id":"b","price":900,"period":90}])")
                                               << QByteArray("b");
    // The price outweighs the period: 365 days without a price lose to 7 days at 100.
    QTest::newRow("no price counts 0") << QByteArray(R"([{"id":"a","period":365},{"id":"b","price":100,"period":7}])")
                                       << QByteArray("b");
    QTest::newRow("no products") << QByteArray("[]") << QByteArray();
    // An object in place of the list is read as having no packages.
    QTest::newRow("no list") << QByteArray("{}") << QByteArray();
}

void TestMembershipCard::upgradePackage()
{
    QFETCH(QByteArray, products);
    QFETCH(QByteArray, picked);
    const auto pick = UpgradePackage::mostExpensivePackage(Json::parse(products.constData()));
    // Checked for every row, so a package picked where none is expected fails as well.
    QCOMPARE(pick.has_value(), !picked.isEmpty());
    if (pick)
        QCOMPARE(QByteArray::fromStdString(pick->value("id", std::string())), picked);
}

} // namespace tst_membershipcard_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_membershipcard_ns::TestMembershipCard)
#include "tst_membershipcard.moc"
