/*
 * Checks the reading of JSON text, the readers for single members of an object, and the text form
 * of exceptions. JsonText::parse is tested for what it accepts, then its result is written back to
 * text and compared with what Json::parse builds from the same input. JsonGuard::parse is called
 * directly with a small depth limit to see how it reports a refusal. The member readers are run on
 * one value of each JSON kind, so their differences can be read off one table.
 */
#include "clienterror.h"
#include "json.h"
#include "jsonguard.h"
#include "testmain.h"

#include <QTest>

#include <stdexcept>

namespace tst_jsontext_ns {

class TestJsonText : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        // Brackets inside a string are text and must not count as nesting or as closing an array.
        QTest::newRow("object") << QByteArray("{\"a\":[1,{\"b\":\"]]]\"}]}") << true;
        QTest::newRow("not json") << QByteArray("<html>502</html>") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("trailing") << QByteArray("{} x") << false;
        // The bytes 0x5b and 0x5d are the opening and closing square bracket. 128 arrays inside
        // each other are accepted and 129 are refused, though both texts are well formed.
        QTest::newRow("at the limit") << QByteArray(128, 0x5b) + QByteArray(128, 0x5d) << true;
        QTest::newRow("over the limit") << QByteArray(129, 0x5b) + QByteArray(129, 0x5d) << false;
        // A million open brackets must give a plain refusal; a parser that called itself for each
        // one could run out of stack.
        QTest::newRow("hostile depth") << QByteArray(1000000, 0x5b) << false;
        // The string holds 500 brackets and then an escaped quote. A depth count that took that
        // quote for the end of the string would lose track of where the string stops.
        QTest::newRow("brackets in strings") << QByteArray("[\"") + QByteArray(500, 0x5b) + QByteArray("\\\"\"]") << true;
        // The parser reads a NUL byte as the end of the text: whatever
        // follows one must not slip through.
        QTest::newRow("NUL then garbage") << QByteArray("{\"a\":1}\0garbage", 15) << false;
        // The length is passed because a QByteArray made from a plain literal would stop at the
        // NUL: three characters and the NUL make 4.
        QTest::newRow("NUL at the end") << QByteArray("[1]\0", 4) << false;
        QTest::newRow("NUL inside a string") << QByteArray("[\"a\0b\"]", 7) << false;
        // In a raw literal the escape stays as six ordinary characters, so the text holds no NUL
        // byte and is valid.
        QTest::newRow("escaped NUL") << QByteArray(R"(["a\u0000b"])") << true;
        QTest::newRow("trailing blanks") << QByteArray("{} \r\n\t") << true;
        QTest::newRow("two documents") << QByteArray("{}{}") << false;
    }
    void parse()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QCOMPARE(JsonText::parse(text).has_value(), ok);
    }

    // Objects are built member by member in the order of the text; a member
    // written twice keeps its first place and its last value.
    void buildsWhatTheLibraryBuilds_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Forty members share 25 names: k0 to k14 are written twice and k15 to k24 once. k0 must
        // keep its first place but end with 25, while k15 stays 15.
        QByteArray wide("{");
        for (int i = 0; i < 40; ++i)
            wide += "\"k" + QByteArray::number(i % 25) + "\":" + QByteArray::number(i) + (i < 39 ? "," : "}");
        QTest::newRow("duplicates") << QByteArray(R"({"a":1,"b":[{"c":null,"c":true}],"a":{"x":2.0}})");
        QTest::newRow("duplicates past the hashed width") << wide;
        // 18446744073709551615 is the largest unsigned 64-bit number and does not fit a signed
        // one, so it must not turn negative or into a real.
        QTest::newRow("nested") << QByteArray(R"([{"z":-1,"y":18446744073709551615,"x":1e3,"w":"\u00e9"},[],{}])");
        QTest::newRow("scalar") << QByteArray("  \"text\" ");
    }
    void buildsWhatTheLibraryBuilds()
    {
        QFETCH(QByteArray, text);
        const auto ours = JsonText::parse(text);
        QVERIFY(ours);
        // Comparing the written texts makes the order of members and the form of numbers count,
        // not just the values.
        QCOMPARE(JsonText::toQString(*ours), JsonText::toQString(Json::parse(text.toStdString())));
    }

    void depthRefusalIsTold()
    {
        bool deep = false;
        QVERIFY(!JsonGuard::parse(QByteArray(5, '[') + QByteArray(5, ']'), 4, &deep));
        QVERIFY(deep);
        // The flag is still true from the call before, so this also shows that a successful parse
        // resets it. The malformed text below is refused with the flag false, which lets a caller
        // tell bad syntax from too much depth.
        QVERIFY(JsonGuard::parse(QByteArray(4, '[') + QByteArray(4, ']'), 4, &deep));
        QVERIFY(!deep);
        QVERIFY(!JsonGuard::parse("[1,]", 4, &deep));
        QVERIFY(!deep);
    }

    void keepsOrderAndReals()
    {
        const auto v = JsonText::parse(R"({"z":30,"a":30.0,"m":[]})");
        // Members stay in the order written, not sorted by name, and 30.0 does not become 30.
        QCOMPARE(JsonText::toQString(*v), QStringLiteral(R"({"z":30,"a":30.0,"m":[]})"));
    }

    // The member readers on one value of each kind: the strict ones throw a
    // type error for another type, the lenient ones take its text form, the
    // forgiving ones read it as absent.
    void memberReaders_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("strictString"); // "throws" or the text; "none" when absent
        QTest::addColumn<QString>("text");         // the lenient text form; "none" when absent
        QTest::addColumn<QString>("forgiving");    // stringIfString; "none" when absent
        QTest::addColumn<bool>("isTrue");
        QTest::addColumn<qint64>("whole");

        QTest::newRow("string") << QByteArray(R"("ab")") << "ab" << "ab" << "ab" << false << qint64(0);
        QTest::newRow("true") << QByteArray("true") << "throws" << "true" << "none" << true << qint64(0);
        QTest::newRow("false") << QByteArray("false") << "throws" << "false" << "none" << false << qint64(0);
        QTest::newRow("integer") << QByteArray("12") << "throws" << "12" << "none" << false << qint64(12);
        // The fraction is cut towards zero, so -2.75 gives -2, not -3.
        QTest::newRow("real") << QByteArray("-2.75") << "throws" << "-2.75" << "none" << false << qint64(-2);
        // A member that is null counts as absent even for the strict reader, which does not throw
        // for it.
        QTest::newRow("null") << QByteArray("null") << "none" << "none" << "none" << false << qint64(0);
        QTest::newRow("object") << QByteArray(R"({"b":1})") << "throws" << R"({"b":1})" << "none" << false << qint64(0);
    }

    void memberReaders()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, strictString);
        QFETCH(QString, text);
        QFETCH(QString, forgiving);
        QFETCH(bool, isTrue);
        QFETCH(qint64, whole);
        const auto object = JsonText::parse("{\"a\":" + value + "}");
        QVERIFY(object);
        const auto shown = [](const std::optional<QString> &v) { return v.value_or(QStringLiteral("none")); };

        QString strict;
        // Only a ClientError is turned into the word "throws", and it must be of kind Type.
        // Another exception type is not caught here and fails the test.
        try {
            strict = shown(JsonRead::optString(*object, "a"));
        } catch (const ClientError &e) {
            QCOMPARE(e.kind(), ClientError::Kind::Type);
            strict = QStringLiteral("throws");
        }
        QCOMPARE(strict, strictString);
        QCOMPARE(shown(JsonRead::optText(*object, "a")), text);
        QCOMPARE(shown(JsonRead::stringIfString(*object, "a")), forgiving);
        QCOMPARE(JsonRead::isTrue(*object, "a"), isTrue);
        QCOMPARE(JsonRead::wholeOrZero(*object, "a"), whole);
        // A missing member is absent to every reader.
        QVERIFY(!JsonRead::optText(*object, "missing"));
        QVERIFY(!JsonRead::stringIfString(*object, "missing"));
        QCOMPARE(JsonRead::wholeOrZero(*object, "missing"), 0);
        QCOMPARE(JsonRead::find(*object, "a") != nullptr, true);
        // find() returns a member whose value is null, while member() gives a null pointer for it,
        // so only find() can tell a null member from a missing one.
        QCOMPARE(JsonRead::member(*object, "a") == nullptr, value == "null");
    }

    // Exception texts: a client error's text form, another exception's
    // what(), and a word for a pointer that holds no exception.
    void describesExceptions()
    {
        QCOMPARE(ClientError::describe(ClientError(ClientError::Kind::Timeout, QStringLiteral("slow"))),
                 QStringLiteral("TimeoutException: slow"));
        QCOMPARE(ClientError::describe(std::runtime_error("plain")), QStringLiteral("plain"));
        QCOMPARE(ClientError::describe(std::make_exception_ptr(std::runtime_error("kept"))), QStringLiteral("kept"));
        // An int can be thrown but has no what(), so the fixed text stands in. The empty pointer
        // below gets the same text; it has to be recognised before any rethrow, which requires a
        // pointer that holds an exception.
        QCOMPARE(ClientError::describe(std::make_exception_ptr(42)), QStringLiteral("Exception: unknown error"));
        QCOMPARE(ClientError::describe(std::exception_ptr()), QStringLiteral("Exception: unknown error"));
    }
};

} // namespace tst_jsontext_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_jsontext_ns::TestJsonText)
#include "tst_jsontext.moc"
