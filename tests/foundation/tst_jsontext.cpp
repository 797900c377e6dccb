#include "json.h"
#include "jsonguard.h"

#include <QTest>

class TestJsonText : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::newRow("object") << QByteArray("{\"a\":[1,{\"b\":\"]]]\"}]}") << true;
        QTest::newRow("not json") << QByteArray("<html>502</html>") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("trailing") << QByteArray("{} x") << false;
        QTest::newRow("at the limit") << QByteArray(128, 0x5b) + QByteArray(128, 0x5d) << true;
        QTest::newRow("over the limit") << QByteArray(129, 0x5b) + QByteArray(129, 0x5d) << false;
        QTest::newRow("hostile depth") << QByteArray(1000000, 0x5b) << false;
        QTest::newRow("brackets in strings") << QByteArray("[\"") + QByteArray(500, 0x5b) + QByteArray("\\\"\"]") << true;
        // The parser reads a NUL byte as the end of the text: whatever
        // follows one must not slip through.
        QTest::newRow("NUL then garbage") << QByteArray("{\"a\":1}\0garbage", 15) << false;
        QTest::newRow("NUL at the end") << QByteArray("[1]\0", 4) << false;
        QTest::newRow("NUL inside a string") << QByteArray("[\"a\0b\"]", 7) << false;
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
        QByteArray wide("{");
        for (int i = 0; i < 40; ++i)
            wide += "\"k" + QByteArray::number(i % 25) + "\":" + QByteArray::number(i) + (i < 39 ? "," : "}");
        QTest::newRow("duplicates") << QByteArray(R"({"a":1,"b":[{"c":null,"c":true}],"a":{"x":2.0}})");
        QTest::newRow("duplicates past the hashed width") << wide;
        QTest::newRow("nested") << QByteArray(R"([{"z":-1,"y":18446744073709551615,"x":1e3,"w":"\u00e9"},[],{}])");
        QTest::newRow("scalar") << QByteArray("  \"text\" ");
    }
    void buildsWhatTheLibraryBuilds()
    {
        QFETCH(QByteArray, text);
        const auto ours = JsonText::parse(text);
        QVERIFY(ours);
        QCOMPARE(JsonText::toQString(*ours), JsonText::toQString(Json::parse(text.toStdString())));
    }

    void depthRefusalIsTold()
    {
        bool deep = false;
        QVERIFY(!JsonGuard::parse(QByteArray(5, '[') + QByteArray(5, ']'), 4, &deep));
        QVERIFY(deep);
        QVERIFY(JsonGuard::parse(QByteArray(4, '[') + QByteArray(4, ']'), 4, &deep));
        QVERIFY(!deep);
        QVERIFY(!JsonGuard::parse("[1,]", 4, &deep));
        QVERIFY(!deep);
    }

    void keepsOrderAndReals()
    {
        const auto v = JsonText::parse(R"({"z":30,"a":30.0,"m":[]})");
        QCOMPARE(JsonText::toQString(*v), QStringLiteral(R"({"z":30,"a":30.0,"m":[]})"));
    }
};

QTEST_GUILESS_MAIN(TestJsonText)
#include "tst_jsontext.moc"
