// How wallet transactions read: credit or debit and the signed amount with
// its colour, reasons and purchase names, ages (a future one too), the
// details' own status, and the list's filter.
#include "applocalizations.h"
#include "moneytext.h"
#include "testmain.h"
#include "wallettransactionformat.h"
#include "wallettransactionmodel.h"

#include <QTest>

namespace tst_wallettransactions_ns {

using namespace std::chrono_literals;
using F = WalletTransactionFormat;

namespace {

// The literal must be well-formed JSON, because the optional result is dereferenced at once.
Json tx(const char *json)
{
    return *JsonText::parse(QByteArray(json));
}

// Both colours come from the formatter's own constants, so the tests pin which of the two is
// chosen and stay valid when a shade changes.
const QColor kGreen = QColor::fromRgba(F::kCreditColor);
const QColor kRed = QColor::fromRgba(F::kDebitColor);

} // namespace

class TestWalletTransactions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { AppLocalizations::instance()->useLanguage(QStringLiteral("en")); }

    void money()
    {
        QCOMPARE(MoneyText::aud(1234), QStringLiteral("A$12.34"));
        // Amounts are whole cents. Below one dollar the cents are padded to two digits, so 5 reads
        // 0.05 and not 0.5.
        QCOMPARE(MoneyText::aud(5), QStringLiteral("A$0.05"));
        QCOMPARE(MoneyText::decimal(-5), QStringLiteral("-0.05"));
        // The lowest 64-bit value has no positive counterpart in its own type, so negating it
        // before splitting off the cents would overflow. The text must still carry all its digits,
        // with 08 as the cents.
        QCOMPARE(MoneyText::decimal(INT64_MIN), QStringLiteral("-92233720368547758.08"));
    }

    void amounts_data()
    {
        QTest::addColumn<QByteArray>("transaction");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("listGreen");
        QTest::addColumn<bool>("sheetGreen"); // the details accent: green only above 0
        // A credit or debit type decides the sign, whatever its letter case and whatever the sign
        // of the amount: -500 as CREDIT reads +A$5.00.
        QTest::newRow("CREDIT -500") << QByteArray(R"({"type":"CREDIT","amount":-500})") << "+A$5.00" << true << true;
        QTest::newRow("no type, -250") << QByteArray(R"({"amount":-250})") << "-A$2.50" << false << false;
        // Without a type the amount's own sign decides, and 0 counts as a credit in the list. The
        // details accent needs more than 0, so the two columns differ here.
        QTest::newRow("no type, 0") << QByteArray(R"({"amount":0})") << "+A$0.00" << true << false;
        // A debit of 0 is red by its type, yet its text keeps the plus.
        QTest::newRow("debit 0") << QByteArray(R"({"type":"debit","amount":0})") << "+A$0.00" << false << false;
        QTest::newRow("debit +300") << QByteArray(R"({"type":"Debit","amount":300})") << "-A$3.00" << false << false;
        QTest::newRow("nothing") << QByteArray(R"({})") << "+A$0.00" << true << false;
        // The fraction is cut, not rounded: 199.9 becomes 199 cents, where rounding would give
        // A$2.00.
        QTest::newRow("fraction dropped") << QByteArray(R"({"amount":199.9})") << "+A$1.99" << true << true;
        // A number in quotes is not converted. It reads as 0, like a missing amount, so the minus
        // inside the text has no effect.
        QTest::newRow("amount as text") << QByteArray(R"({"amount":"-100"})") << "+A$0.00" << true << false;
    }
    void amounts()
    {
        QFETCH(QByteArray, transaction);
        QFETCH(QString, text);
        QFETCH(bool, listGreen);
        QFETCH(bool, sheetGreen);
        const Json t = *JsonText::parse(transaction);
        QCOMPARE(F::amountText(t), text);
        QCOMPARE(F::color(t), listGreen ? kGreen : kRed);
        WalletTransactionModel model;
        model.setTransactions(Json::array({t}), Json::array(), UtcTime::fromUtcFields(2026, 1, 1));
        QCOMPARE(model.rowAt(0)->positive, sheetGreen);
        // The plain amount is the same text without its leading sign, so +A$5.00 becomes A$5.00.
        QCOMPARE(model.rowAt(0)->plainAmount, text.mid(1));
    }

    void reasons_data()
    {
        QTest::addColumn<QByteArray>("transaction");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("description");
        const QByteArray monthly = R"({"reason":"purchase","reference":"order:77,product:p-12"})";
        QTest::newRow("purchase of a known product") << monthly << "cart" << "Purchase: Monthly Package";
        // The icon is found in spite of the capital letter, but the product name is added only for
        // the lower-case reason. p-12 has a name, so the bare Purchase comes from the spelling
        // alone.
        QTest::newRow("Purchase capitalised") << QByteArray(R"({"reason":"Purchase","reference":"product:p-12"})") << "cart"
                                              << "Purchase";
        QTest::newRow("reference with a blank")
            << QByteArray(R"({"reason":"purchase","reference":"order:77, product:p-12"})") << "cart" << "Purchase";
        QTest::newRow("unknown product") << QByteArray(R"({"reason":"purchase","reference":"product:p-99"})") << "cart"
                                         << "Purchase";
        QTest::newRow("nameless product") << QByteArray(R"({"reason":"purchase","reference":"product:p-13"})") << "cart"
                                          << "Purchase";
        // A plan name without a catalogue text is put in as it stands, so lifetime stays in lower
        // case while monthly becomes Monthly.
        QTest::newRow("unlisted plan name") << QByteArray(R"({"reason":"purchase","reference":"product:p-14"})") << "cart"
                                            << "Purchase: lifetime Package";
        QTest::newRow("withdrawal") << QByteArray(R"({"reason":"WITHDRAWAL"})") << "minus" << "Withdraw";
        QTest::newRow("deposit") << QByteArray(R"({"reason":"deposit"})") << "plus" << "Deposit";
        QTest::newRow("commission") << QByteArray(R"({"reason":"commission"})") << "gift" << "Referral Reward";
        QTest::newRow("reversal") << QByteArray(R"({"reason":"commission_reversal"})") << "gift"
                                  << "Referral Reward Reversed";
        QTest::newRow("promo cashback") << QByteArray(R"({"reason":"promo_cashback"})") << "bonusCard" << "Promo cashback";
        // A reason outside the known ones is shown unchanged with the receipt icon; its markup
        // characters are neither removed nor escaped.
        QTest::newRow("unknown <b>") << QByteArray(R"({"reason":"<b>bonus</b>"})") << "receipt" << "<b>bonus</b>";
        QTest::newRow("no reason") << QByteArray(R"({})") << "receipt" << "";
    }
    void reasons()
    {
        QFETCH(QByteArray, transaction);
        QFETCH(QString, icon);
        QFETCH(QString, description);
        const Json products = tx(R"([{"id":"p-12","name":"monthly"},{"id":"p-13"},{"id":"p-14","name":"lifetime"}])");
        const Json t = *JsonText::parse(transaction);
        const QString reason = JsonRead::stringIfString(t, "reason").value_or(QString());
        QCOMPARE(F::iconName(reason), icon);
        QCOMPARE(F::description(t, products), description);
    }

    void productReference_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("id"); // "-" for none
        QTest::newRow("second element") << "order:77,product:p-12" << "p-12";
        QTest::newRow("blank before it") << "order:77, product:p-12" << "-";
        QTest::newRow("first of two") << "product:a,product:b" << "a";
        // An empty id after the prefix is still a result and differs from having none, which is
        // why the column writes none as a dash.
        QTest::newRow("empty id") << "product:" << "";
        QTest::newRow("none") << "order:1" << "-";
    }
    void productReference()
    {
        QFETCH(QString, reference);
        QFETCH(QString, id);
        const std::optional<QString> got = F::productIdFromReference(reference);
        QCOMPARE(got.value_or(QStringLiteral("-")), id);
    }

    void ages_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("text");
        QTest::newRow("40 s") << qint64(40) << "Just now";
        QTest::newRow("59 min") << qint64(59 * 60) << "59 min ago";
        // Ages are cut to whole units, so 119 minutes count as 1 hour. The unit word does not
        // follow the number.
        QTest::newRow("1 h 59 min") << qint64(119 * 60) << "1 hours ago";
        QTest::newRow("23 h") << qint64(23 * 3600) << "23 hours ago";
        QTest::newRow("36 h") << qint64(36 * 3600) << "Yesterday";
        QTest::newRow("3 days") << qint64(3 * 86400) << "3 days ago";
        QTest::newRow("8 days") << qint64(8 * 86400) << "1 week ago";
        QTest::newRow("29 days") << qint64(29 * 86400) << "4 weeks ago";
        // Weeks last up to 29 days (29 / 7 gives 4); from 30 on, the count is in months of 30
        // days.
        QTest::newRow("30 days") << qint64(30 * 86400) << "1 month ago";
        // 364 / 30 gives 12, so twelve months can appear before a year is full. 730 / 365 then
        // gives 2 years.
        QTest::newRow("364 days") << qint64(364 * 86400) << "12 months ago";
        QTest::newRow("730 days") << qint64(730 * 86400) << "2 years ago";
        // A time ahead of the given now has a negative age. It reads Just now whether it is hours
        // or days ahead.
        QTest::newRow("2 h ahead") << qint64(-2 * 3600) << "Just now";
        QTest::newRow("3 days ahead") << qint64(-3 * 86400) << "Just now";
    }
    void ages()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, text);
        const UtcTime now = UtcTime::fromUtcFields(2026, 6, 1, 12, 0, 0);
        const UtcTime at = now - std::chrono::seconds(secondsAgo);
        // As the server writes it: no zone designator.
        const QString sent = at.toIsoString().chopped(1);
        // With the final Z cut off, the text must still be read as UTC. Taken as local time, each
        // age would shift by the machine's offset from UTC.
        QCOMPARE(F::timeText(sent, now), text);
    }

    void unreadableTimes()
    {
        const UtcTime now = UtcTime::fromUtcFields(2026, 6, 1);
        QCOMPARE(F::timeText(std::nullopt, now), QString());
        QCOMPARE(F::timeText(QString(), now), QString());
        QCOMPARE(F::timeText(QStringLiteral("yesterday-ish"), now), QStringLiteral("yesterday-ish"));
    }

    void detailsCarryTheirOwnStatus()
    {
        WalletTransactionModel model;
        model.setTransactions(tx(R"([{"id":"tx-1","amount":500,"reason":"withdrawal","status":"pending","created_at":"2026-05-31T12:00:00"},
                                     {"id":"tx-2","amount":100,"reason":"deposit"}])"),
                              Json::array(), UtcTime::fromUtcFields(2026, 6, 1, 12, 0, 0));
        QCOMPARE(model.rowAt(0)->status, QStringLiteral("pending"));
        QCOMPARE(model.rowAt(0)->created, QStringLiteral("2026-05-31T12:00:00"));
        QCOMPARE(model.rowAt(0)->subtitle, QStringLiteral("Yesterday"));
        // The label follows the reason and not the sign: the amount is +500, yet it reads
        // Withdraw.
        QCOMPARE(model.rowAt(0)->typeLabel, QStringLiteral("Withdraw"));
        // A missing status is filled with the catalogue text for completed, while a status that
        // was sent, pending above, is kept as sent.
        QCOMPARE(model.rowAt(1)->status, AppLocalizations::instance()->textOf(QStringLiteral("completed")));
        QCOMPARE(model.rowAt(1)->subtitle, QString());
    }

    void filter()
    {
        WalletTransactionModel model;
        // Type and sign disagree on purpose: c is a debit with a positive amount, d a credit with
        // a negative one. The string entry is no object and must drop out without ending the list.
        model.setTransactions(tx(R"([{"id":"a","amount":5},{"id":"b","amount":-5},{"id":"c","type":"debit","amount":1},
                                     "not an object",{"id":"d","type":"credit","amount":-1}])"),
                              Json::array(), UtcTime::fromUtcFields(2026, 1, 1));
        const auto ids = [&model] {
            QStringList out;
            for (int i = 0; i < model.rowCount(); ++i)
                out << model.data(model.index(i), WalletTransactionModel::IdRole).toString();
            return out.join(QLatin1Char(','));
        };
        QCOMPARE(ids(), QStringLiteral("a,b,c,d"));
        model.setFilter(QStringLiteral("credit"));
        QCOMPARE(ids(), QStringLiteral("a,d"));
        model.setFilter(QStringLiteral("debit"));
        QCOMPARE(ids(), QStringLiteral("b,c"));
        // The filter outlives a new list: debit is still set, so the single credit is hidden.
        model.setTransactions(tx(R"([{"id":"a","amount":5}])"), Json::array(), UtcTime::fromUtcFields(2026, 1, 1));
        QCOMPARE(model.count(), 0); // only credits: the empty state
        QVERIFY(!model.rowAt(0));
    }
};

} // namespace tst_wallettransactions_ns

LUMVAREN_TEST_MAIN(tst_wallettransactions_ns::TestWalletTransactions)
#include "tst_wallettransactions.moc"
