// The account forms' rules (identifiers, reset addresses, the user-name and
// referral input rules) and the six code boxes: typing, pasting, deleting.
#include "accountforms.h"
#include "applocalizations.h"
#include "codeinputboxes.h"
#include "loginscreen.h"
#include "testmain.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

namespace tst_accountforms_ns {

// Qt Test runs the private slots, feeding each `_data` table row by row to the slot of the same
// name. The form rules are static functions called directly. The box tests build their own
// `CodeInputBoxes`, so no state passes between them.
class TestAccountForms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { AppLocalizations::instance()->useLanguage(QStringLiteral("en")); }

    // The `error` column holds a keyword instead of the shown text, because identifierRules()
    // looks the text up in the localizations. Lengths 7, 8, 20 and 21 pin both ends of the
    // accepted range for user names.
    void identifierRules_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error"); // "", "empty" or "invalid"
        QTest::newRow("eight letters and digits") << "abcd1234" << "";
        QTest::newRow("twenty") << "abcdefghij0123456789" << "";
        QTest::newRow("seven") << "abcd123" << "invalid";
        QTest::newRow("twenty-one") << "abcdefghij0123456789x" << "invalid";
        QTest::newRow("underscore") << "abcd_1234" << "invalid";
        // Nine characters, so the length is in range and only the é can cause the refusal.
        QTest::newRow("non-ASCII letter") << "abcdé1234" << "invalid";
        QTest::newRow("blank") << "   " << "empty";
        QTest::newRow("address, two-letter label") << "ann@mail.io" << "";
        QTest::newRow("address trimmed") << "  ann@mail.io  " << "";
        QTest::newRow("plus in the local part") << "ann+vpn@mail.com" << "";
        QTest::newRow("long top-level domain") << "ann@mail.technology" << "";
        // Counterpart of the `mail.io` row: two letters after the last dot pass, one does not.
        QTest::newRow("one-letter label") << "ann@mail.c" << "invalid";
        QTest::newRow("no domain") << "ann@" << "invalid";
        QTest::newRow("two at signs") << "a@b@mail.com" << "invalid";
    }

    void identifierRules()
    {
        QFETCH(QString, value);
        QFETCH(QString, error);
        AppLocalizations *t = AppLocalizations::instance();
        // An accepted value gives an empty string. Any keyword other than "empty" falls through to
        // the general hint.
        const QString expected = error.isEmpty() ? QString()
                                 : error == u"empty" ? t->enterEmailOrUsername()
                                                     : t->loginIdentifierHint();
        QCOMPARE(LoginScreen::validateIdentifier(value), expected);
    }

    void resetAddressRules()
    {
        AppLocalizations *t = AppLocalizations::instance();
        QCOMPARE(LoginScreen::validateResetEmail(QStringLiteral("ann@mail.io")), QString());
        QCOMPARE(LoginScreen::validateResetEmail(QString()), t->enterEmailPrompt());
        // A user name cannot be reset: it has no address.
        QCOMPARE(LoginScreen::validateResetEmail(QStringLiteral("abcd1234")), t->usernameAccountNoEmailReset());
        // Blanks around an address are refused (the text as typed).
        QCOMPARE(LoginScreen::validateResetEmail(QStringLiteral(" ann@mail.io")), t->enterValidEmail());
        // Five characters are too few for a user name, so this gets the address error, while
        // `abcd1234` above gets the user-name text.
        QCOMPARE(LoginScreen::validateResetEmail(QStringLiteral("short")), t->enterValidEmail());
    }

    void inputRules()
    {
        // Dropping the underscore, blank, hyphen and é leaves `abcd` plus 20 digits, 24
        // characters, which are then cut to 20. Cutting first would leave just 16.
        QCOMPARE(AccountForms::filterUsername(QStringLiteral("ab_c d-é12345678901234567890")),
                 QStringLiteral("abcd1234567890123456"));
        // Unlike the user-name filter, this one keeps the hyphen and turns letters to upper case.
        QCOMPARE(AccountForms::filterReferral(QStringLiteral("ab c_d-9")), QStringLiteral("ABCD-9"));
        const QString long33 = QString(33, QLatin1Char('k'));
        QCOMPARE(AccountForms::filterReferral(long33), QString(32, QLatin1Char('K')));
    }

    // ---- code boxes ----------------------------------------------------------

    void typingMovesOnAndCompletesOnce()
    {
        CodeInputBoxes boxes;
        QSignalSpy completed(&boxes, &CodeInputBoxes::completed);
        QSignalSpy changed(&boxes, &CodeInputBoxes::codeChanged);
        // Box i receives the digit i + 1. The focus is checked before each input, which proves
        // that the previous digit moved it on.
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(boxes.focusIndex(), i);
            boxes.input(i, QString::number(i + 1));
        }
        QCOMPARE(boxes.code(), QStringLiteral("123456"));
        // There is no box after index 5, so the focus stays there.
        QCOMPARE(boxes.focusIndex(), 5);
        QCOMPARE(completed.count(), 1);
        QCOMPARE(completed.at(0).at(0).toString(), QStringLiteral("123456"));
        QCOMPARE(changed.count(), 6);
        // Letters are dropped; a box never holds more than one character.
        boxes.input(2, QStringLiteral("x"));
        QCOMPARE(boxes.code(), QStringLiteral("123456"));
        // A digit typed into a filled box replaces it and moves on.
        boxes.input(1, QStringLiteral("9"));
        QCOMPARE(boxes.code(), QStringLiteral("193456"));
        QCOMPARE(boxes.focusIndex(), 2);
        // Replacing a digit leaves six digits in place, yet completion is not reported a second
        // time.
        QCOMPARE(completed.count(), 1);
    }

    // In `before`, the position of a character is its box and a blank leaves that box empty.
    // `focus` and `completes` describe the state after the paste alone.
    void pastes_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("focus");
        QTest::addColumn<bool>("completes");
        QTest::newRow("six digits with dashes and blanks") << "" << 0 << "12-34 56" << "123456" << 5 << true;
        QTest::newRow("eight digits: the first six") << "" << 0 << "98765432" << "987654" << 5 << true;
        // A whole code starts at box 0 whichever box receives it. Shorter pastes start at the
        // receiving box, as the partial rows show.
        QTest::newRow("a whole code pasted into box 3") << "" << 3 << "123456" << "123456" << 5 << true;
        // The digits fill boxes 0 to 2 and the focus lands on 3. The six boxes are then full, but
        // no completion is expected, as the paste did not reach the last box.
        QTest::newRow("three digits into the first box") << "   999" << 0 << "123" << "123999" << 3 << false;
        QTest::newRow("a partial paste fills from the receiving box") << "12" << 2 << "3-4" << "1234" << 4 << false;
        QTest::newRow("the rest from box 3") << "123" << 3 << "456" << "123456" << 5 << true;
    }

    void pastes()
    {
        QFETCH(QString, before);
        QFETCH(int, box);
        QFETCH(QString, pasted);
        QFETCH(QString, after);
        QFETCH(int, focus);
        QFETCH(bool, completes);
        CodeInputBoxes boxes;
        // The starting digits are typed before the spies exist, so their signals stay out of the
        // counts below.
        for (int i = 0; i < before.size(); ++i) {
            if (before.at(i) != QLatin1Char(' '))
                boxes.input(i, before.mid(i, 1));
        }
        QSignalSpy completed(&boxes, &CodeInputBoxes::completed);
        QSignalSpy changed(&boxes, &CodeInputBoxes::codeChanged);
        boxes.input(box, pasted);
        QCOMPARE(boxes.code(), after);
        QCOMPARE(boxes.focusIndex(), focus);
        QCOMPARE(completed.count(), completes ? 1 : 0);
        // One report for the whole paste, never box by box.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), after);
    }

    void pasteFromTheClipboard()
    {
        CodeInputBoxes boxes;
        // Letters, the colon, the blank and the hyphen must be dropped, leaving 246810.
        QGuiApplication::clipboard()->setText(QStringLiteral("Your code: 246-810"));
        QSignalSpy completed(&boxes, &CodeInputBoxes::completed);
        boxes.pasteFromClipboard(0);
        QCOMPARE(boxes.code(), QStringLiteral("246810"));
        QCOMPARE(completed.count(), 1);
    }

    void deletingStepsBack()
    {
        CodeInputBoxes boxes;
        // Several digits given to one box spread out like a paste: boxes 0 to 3 fill and the focus
        // goes to 4.
        boxes.input(0, QStringLiteral("1234"));
        QCOMPARE(boxes.focusIndex(), 4);
        // Erasing a filled box empties it and moves the focus one box back, here from 3 to 2.
        boxes.erase(3);
        QCOMPARE(boxes.code(), QStringLiteral("123"));
        QCOMPARE(boxes.focusIndex(), 2);
        // An empty box: nothing changes, the focus stays.
        QSignalSpy changed(&boxes, &CodeInputBoxes::codeChanged);
        boxes.setFocusIndex(4);
        boxes.erase(4);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(boxes.focusIndex(), 4);
        // The focus cannot go below 0, and the digits after the erased one do not shift left.
        boxes.erase(0);
        QCOMPARE(boxes.focusIndex(), 0);
        // digits() keeps the empty boxes in their places, so it shows that 2 and 3 stayed in boxes
        // 1 and 2.
        QCOMPARE(boxes.digits(), QStringList({"", "2", "3", "", "", ""}));
        boxes.clear();
        QCOMPARE(boxes.code(), QString());
        QCOMPARE(boxes.focusIndex(), 0);
    }
};

} // namespace tst_accountforms_ns

// The .moc include that follows is needed because the Q_OBJECT class is defined in this source
// file and not in a header.
LUMVAREN_TEST_MAIN(tst_accountforms_ns::TestAccountForms)
#include "tst_accountforms.moc"
