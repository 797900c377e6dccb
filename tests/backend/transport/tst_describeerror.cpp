/*
 * Pins the sentence that describeError shows a user, for raw error text and for typed ClientError
 * values. The text cases are a table: messages_data fills rows of input and expected sentence, and
 * messages runs once per row. The typed cases have their own slot, because there the kind picks
 * the sentence rather than the words. No state is shared, so rows and slots can run in any order.
 */
#include "datehelpers.h"
#include "json.h"
#include "describeerror.h"
#include "testmain.h"

#include <QTest>

namespace tst_describeerror_ns {

class TestDescribeError : public QObject
{
    Q_OBJECT
private slots:
    void messages_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString network = "Network connection error. Please check your internet connection.";
        const QString server = "Server error occurred. Please try again later.";
        QTest::newRow("socket") << "SocketException: Connection refused" << network;
        // The text fits both the socket rule and the 500 rule, so this row fixes their order:
        // socket is tried first.
        QTest::newRow("socket wins over 500") << "SocketException: port 500" << network;
        QTest::newRow("timeout") << "TimeoutException after 0:00:30" << "Request timed out. Please try again.";
        QTest::newRow("format") << "FormatException: Unexpected character" << "Invalid data format received from server.";
        QTest::newRow("401") << "HTTP 401" << "Authentication failed. Please login again.";
        QTest::newRow("Unauthorized") << "Unauthorized access" << "Authentication failed. Please login again.";
        QTest::newRow("403") << "status (403)" << "You do not have permission to perform this action.";
        QTest::newRow("Forbidden") << "Forbidden" << "You do not have permission to perform this action.";
        QTest::newRow("404") << "404" << "The requested resource was not found.";
        QTest::newRow("Not Found") << "Page Not Found" << "The requested resource was not found.";
        QTest::newRow("500") << "HTTP 500" << server;
        QTest::newRow("ISE") << "Internal Server Error" << server;
        // numbers inside larger numbers are amounts or ports, not statuses
        QTest::newRow("amount 5000") << "Minimum withdrawal is 5000" << "Minimum withdrawal is 5000";
        // 4010 contains 401, but the digit after it makes it part of a larger number, so the text
        // passes through unchanged.
        QTest::newRow("port 4010") << "refused on port 4010" << "refused on port 4010";
        QTest::newRow("code 1401") << "code 1401" << "code 1401";
        QTest::newRow("order 2404") << "order 2404 held" << "order 2404 held";
        // A letter on either side blocks a match just as a digit does, while the brackets and the
        // end of the text in the next two rows do not.
        QTest::newRow("glued to letters") << "ref A401B" << "ref A401B";
        QTest::newRow("status in brackets") << "[404]" << "The requested resource was not found.";
        QTest::newRow("status at the end") << "failed with 403" << "You do not have permission to perform this action.";
        QTest::newRow("balance") << "insufficient balance" << "Insufficient balance to complete this transaction.";
        QTest::newRow("Exception: stripped") << "Exception: Card declined " << "Card declined";
        // Both prefixes go but the blanks around them stay. What is left is a blank, a, two blanks
        // and b, and trimming the ends keeps the two blanks in the middle.
        QTest::newRow("every Exception:") << "Exception: a Exception: b" << "a  b";
        // Nothing left after the prefix: the generic message, never an empty one.
        QTest::newRow("Exception: alone") << "Exception:" << "An error occurred. Please try again.";
        QTest::newRow("Exception: and blanks") << "Exception:   " << "An error occurred. Please try again.";
        QTest::newRow("Exception: twice") << "Exception:Exception: " << "An error occurred. Please try again.";
        QTest::newRow("short text") << "Something odd" << "Something odd";
        QTest::newRow("100 chars") << QString(100, QLatin1Char('x')) << QString(100, QLatin1Char('x'));
        // The limit is inclusive: 100 characters are shown as they are, 101 give the generic
        // message.
        QTest::newRow("101 chars") << QString(101, QLatin1Char('x')) << "An error occurred. Please try again.";
        // Empty input stays empty. The generic message is for text that becomes empty once the
        // prefix is gone.
        QTest::newRow("empty") << "" << "";
        // Lengths are counted in characters: an emoji is one, not two.
        const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
        // 60 of these are 120 UTF-16 units, so a check on QString::size() would already take this
        // text as too long.
        QTest::newRow("60 emoji") << smile.repeated(60) << smile.repeated(60);
        QTest::newRow("100 emoji") << smile.repeated(100) << smile.repeated(100);
        QTest::newRow("101 emoji") << smile.repeated(101) << "An error occurred. Please try again.";
        // Each is one UTF-16 unit but two bytes in UTF-8, so counting bytes would see 200 and
        // reject the text.
        QTest::newRow("100 accented") << QString(100, QChar(0xE9)) << QString(100, QChar(0xE9));
    }
    void messages()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QCOMPARE(describeError(text), message);
    }

    void clientErrorsNameTheirKind()
    {
        // The text x matches none of the text rules, so the sentence can only come from the kind.
        QCOMPARE(describeError(ClientError(ClientError::Kind::Socket, QStringLiteral("x"))),
                 QStringLiteral("Network connection error. Please check your internet connection."));
        QCOMPARE(describeError(ClientError(ClientError::Kind::Timeout, QStringLiteral("x"))),
                 QStringLiteral("Request timed out. Please try again."));
        // Other has no sentence of its own, so the message text itself is shown.
        QCOMPARE(describeError(ClientError(ClientError::Kind::Other, QStringLiteral("Out of stock"))),
                 QStringLiteral("Out of stock"));
        QCOMPARE(describeError(ClientError(ClientError::Kind::Format, QStringLiteral("x"))),
                 QStringLiteral("Invalid data format received from server."));
        // A server time that does not parse is a format error like any other.
        QCOMPARE(describeError(DateFormatError(QStringLiteral("yesterday"))),
                 QStringLiteral("Invalid data format received from server."));
        QCOMPARE(DateFormatError(QStringLiteral("yesterday")).kind(), ClientError::Kind::Format);
    }
};

} // namespace tst_describeerror_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_describeerror_ns::TestDescribeError)
#include "tst_describeerror.moc"
