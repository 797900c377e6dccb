#include "json.h"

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
    }
    void parse()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QCOMPARE(JsonText::parse(text).has_value(), ok);
    }

    void keepsOrderAndReals()
    {
        const auto v = JsonText::parse(R"({"z":30,"a":30.0,"m":[]})");
        QCOMPARE(JsonText::toQString(*v), QStringLiteral(R"({"z":30,"a":30.0,"m":[]})"));
    }
};

QTEST_GUILESS_MAIN(TestJsonText)
#include "tst_jsontext.moc"
