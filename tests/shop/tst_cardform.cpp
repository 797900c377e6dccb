// The card form's rules: brands by leading digits, the Luhn check, the expiry
// on a fixed day, the formatters, and the form as typed into (focus moves,
// Pay Now's readiness, the CVC judged again when the brand changes).
#include "cardbrand.h"
#include "cardform.h"
#include "cardformatters.h"
#include "testmain.h"

#include <QSignalSpy>
#include <QTest>

namespace tst_cardform_ns {

// Tests the card rules first as plain functions over tables, then as a form that is typed into.
// Each slot ending in _data fills rows, and QtTest runs the slot of the same name without the
// suffix once per row. The last two tests build their own CardForm, hand it a fixed day, pass
// edits through its edit methods and compare the formatted text that comes back, while signal
// spies count the requests to move the focus. The slots share no state, so no test depends on
// another having run.
class TestCardForm : public QObject
{
    Q_OBJECT

    static QDate march2025() { return QDate(2025, 3, 14); }

private slots:
    void brands_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("brand");
        QTest::newRow("visa") << "4242 4242" << "CardType.visa";
        QTest::newRow("mastercard 51") << "5105" << "CardType.mastercard";
        QTest::newRow("mastercard 2221") << "2221 00" << "CardType.mastercard";
        QTest::newRow("mastercard 2720") << "2720" << "CardType.mastercard";
        QTest::newRow("2721") << "2721" << "CardType.unknown";
        QTest::newRow("amex 34") << "34" << "CardType.amex";
        QTest::newRow("amex 37") << "3782" << "CardType.amex";
        QTest::newRow("discover 6011") << "6011" << "CardType.discover";
        // Discover's range from 622126 to 622925 lies inside UnionPay's prefix 62, so the
        // six-digit range must win over the two-digit prefix; otherwise this row would read as
        // UnionPay.
        QTest::newRow("discover 622126") << "622126" << "CardType.discover";
        QTest::newRow("discover 622925") << "6229 25" << "CardType.discover";
        QTest::newRow("unionpay 622927") << "622927" << "CardType.unionpay";
        // Four digits cannot settle the six-digit Discover range yet, so the brand may change
        // while typing: 6221 is UnionPay, 622126 is Discover.
        QTest::newRow("unionpay 62 short") << "6221" << "CardType.unionpay";
        QTest::newRow("discover 644") << "644" << "CardType.discover";
        QTest::newRow("discover 649") << "649" << "CardType.discover";
        QTest::newRow("discover 65") << "65" << "CardType.discover";
        QTest::newRow("jcb 3528") << "3528" << "CardType.jcb";
        QTest::newRow("jcb 3589") << "3589" << "CardType.jcb";
        // JCB is told by its range from 3528 to 3589, so the two leading digits alone must not
        // name it.
        QTest::newRow("35 alone") << "35" << "CardType.unknown";
        QTest::newRow("3590") << "3590" << "CardType.unknown";
        QTest::newRow("empty") << "" << "CardType.unknown";
        QTest::newRow("no digits") << "abc-" << "CardType.unknown";
    }
    void brands()
    {
        QFETCH(QString, number);
        QFETCH(QString, brand);
        // detect() gets the text as typed, blanks included: "6229 25" has to be read as 622925 to
        // land on the range's last value.
        QCOMPARE(CardBrand::name(CardBrand::detect(number)), brand);
    }

    void luhn_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("valid");
        QTest::newRow("visa test") << "4242424242424242" << true;
        QTest::newRow("with blanks") << "4242 4242 4242 4242" << true;
        // The valid number sums to 80, eight pairs of 8 + 2; a last digit of 1 instead of 2 makes
        // it 79, which is no multiple of ten.
        QTest::newRow("one off") << "4242424242424241" << false;
        // Doubling starts from the right, so with 15 digits the first one is not doubled; the sum
        // here is 60. Counting from the left would go wrong for odd lengths.
        QTest::newRow("amex 15") << "378282246310005" << true;
        // Twelve zeros sum to 0 and pass the digit sum, so it is the length that refuses them.
        QTest::newRow("12 digits passing") << "000000000000" << false;
        QTest::newRow("13 digits") << "4222222222222" << true;
        // Undoubled 6, 1 and 1 plus one doubled 1 give 10, so the longest accepted length passes
        // on its sum too.
        QTest::newRow("19 digits") << "6011000000000000001" << true;
        QTest::newRow("20 digits") << "60110000000000000001" << false;
    }
    void luhn()
    {
        QFETCH(QString, number);
        QFETCH(bool, valid);
        QCOMPARE(CardBrand::luhnValid(number), valid);
    }

    void expiry_data()
    {
        QTest::addColumn<QString>("expiry");
        QTest::addColumn<bool>("valid");
        // A card is good through its whole month: on 14 March, 03/25 still counts.
        QTest::newRow("this month") << "03/25" << true;
        // The year is weighed before the month: 01 is below 03, but 2026 is later than 2025. The
        // 12/24 row is the reverse case.
        QTest::newRow("next year") << "01/26" << true;
        QTest::newRow("last month") << "02/25" << false;
        QTest::newRow("last year") << "12/24" << false;
        QTest::newRow("month 0") << "00/30" << false;
        QTest::newRow("month 13") << "13/30" << false;
        // This is what the field holds after three digits, so a half-typed year must not be read
        // as a year.
        QTest::newRow("four characters") << "12/3" << false;
        // The length of five is right here, so the slash itself has to be checked.
        QTest::newRow("no slash") << "12345" << false;
    }
    void expiry()
    {
        QFETCH(QString, expiry);
        QFETCH(bool, valid);
        QCOMPARE(CardForm::expiryValidOn(expiry, march2025()), valid);
    }

    void formatters_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("number groups") << "number" << "4242424242424242" << "4242 4242 4242 4242";
        // Eighteen digits are pasted with mixed separators; everything but digits goes first, then
        // the first sixteen are kept and grouped afresh.
        QTest::newRow("number pasted 18") << "number" << "4242-4242 4242 4242 99" << "4242 4242 4242 4242";
        QTest::newRow("number partial") << "number" << "42424" << "4242 4";
        QTest::newRow("number letters") << "number" << "ab" << "";
        // The slash comes with the third digit, not the second, so deleting back from "12/3"
        // leaves a plain "12" with no slash in the way.
        QTest::newRow("expiry 12") << "expiry" << "12" << "12";
        QTest::newRow("expiry 123") << "expiry" << "123" << "12/3";
        QTest::newRow("expiry 1234") << "expiry" << "1234" << "12/34";
        QTest::newRow("expiry 12345") << "expiry" << "12/345" << "12/34";
        QTest::newRow("expiry empty") << "expiry" << "/" << "";
        QTest::newRow("cvc") << "cvc" << "12a34" << "123";
    }
    void formatters()
    {
        QFETCH(QString, kind);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        // The CVC's limit is an argument because it depends on the brand; a kind other than number
        // or expiry ends up in this last branch.
        const QString out = kind == u"number" ? CardFormatters::cardNumber(typed)
                          : kind == u"expiry" ? CardFormatters::expiry(typed)
                                              : CardFormatters::cvc(typed, 3);
        QCOMPARE(out, kept);
    }

    // As a user types: Visa in four groups moves on to the expiry, a full
    // expiry moves on to the CVC, three CVC digits make the form complete.
    void typingAVisaCard()
    {
        CardForm form;
        // The form asks this function for the day, so 12/34 stays valid whenever the test runs.
        // march2025 is static, which lets its address be taken as an ordinary function pointer.
        form.setToday(&march2025);
        QSignalSpy toExpiry(&form, &CardForm::focusExpiryRequested);
        QSignalSpy toCvc(&form, &CardForm::focusCvcRequested);
        QString number;
        // Each returned text is the start of the next input, as in a real field: the fifth digit
        // gives "4242 4", and the next edit receives "4242 42". The formatter must therefore
        // accept its own blanks.
        for (const QChar c : QStringLiteral("4242424242424242"))
            number = form.editNumber(number + c, true);
        QCOMPARE(number, QStringLiteral("4242 4242 4242 4242"));
        QCOMPARE(form.brandKey(), QStringLiteral("visa"));
        QCOMPARE(form.brandColor(), QColor(0x1A, 0x1F, 0x71));
        QVERIFY(form.cardNumberValid());
        // Sixteen edits were made with the focus, but just the one that completed the number may
        // ask to move on.
        QCOMPARE(toExpiry.count(), 1);
        QCOMPARE(form.editExpiry(QStringLiteral("1234"), true), QStringLiteral("12/34"));
        QVERIFY(form.expiryValid());
        QCOMPARE(toCvc.count(), 1);
        QVERIFY(!form.complete());
        QCOMPARE(form.editCvc(QStringLiteral("123")), QStringLiteral("123"));
        QVERIFY(form.complete());
        // An invalid full expiry still moves on; without the focus nothing moves.
        QCOMPARE(form.editExpiry(QStringLiteral("1324"), true), QStringLiteral("13/24"));
        QVERIFY(!form.expiryValid());
        // The spy counts from its creation: one request from 12/34 and one from 13/24.
        QCOMPARE(toCvc.count(), 2);
        form.editNumber(QStringLiteral("4242424242424242"), false);
        QCOMPARE(toExpiry.count(), 1);

        form.clear();
        QVERIFY(form.number().isEmpty() && form.expiry().isEmpty() && form.cvc().isEmpty());
        QCOMPARE(form.brandKey(), QStringLiteral("unknown"));
        QVERIFY(!form.complete());
    }

    // A CVC valid for Visa is judged again when the number turns American
    // Express, whose CVC has four digits; an Amex number of 15 digits is
    // valid and keeps the focus.
    void brandChangeJudgesTheCvcAgain()
    {
        CardForm form;
        form.setToday(&march2025);
        QSignalSpy toExpiry(&form, &CardForm::focusExpiryRequested);
        form.editNumber(QStringLiteral("4242424242424242"));
        form.editCvc(QStringLiteral("123"));
        QVERIFY(form.cvcValid());
        QCOMPARE(form.editNumber(QStringLiteral("378282246310005"), true), QStringLiteral("3782 8224 6310 005"));
        QCOMPARE(form.brandKey(), QStringLiteral("amex"));
        QVERIFY(form.cardNumberValid());
        // This covers both edits: the Visa number was entered without the focus argument, and the
        // Amex number ends at 15 digits.
        QCOMPARE(toExpiry.count(), 0);
        QVERIFY(!form.cvcValid());
        // The limit follows the brand, which is what lets the next edit keep a fourth digit.
        QCOMPARE(form.cvcMaxLength(), 4);
        QCOMPARE(form.editCvc(QStringLiteral("1234")), QStringLiteral("1234"));
        QVERIFY(form.cvcValid());
        // Back to Visa: the four digits stay in the field but are no longer valid.
        form.editNumber(QStringLiteral("4242424242424242"));
        // Changing the number judges the CVC again but does not cut its text.
        QCOMPARE(form.cvc(), QStringLiteral("1234"));
        QVERIFY(!form.cvcValid());
    }
};

} // namespace tst_cardform_ns

LUMVAREN_TEST_MAIN(tst_cardform_ns::TestCardForm)
#include "tst_cardform.moc"
