// What the peers write to their record files: secrets by name at any depth,
// and no recursion or quadratic cost on hostile shapes.
#include "redaction.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QTest>

namespace tst_redaction_ns {

class TestRedaction : public QObject
{
    Q_OBJECT
private slots:
    void secretNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("secret");
        for (const char *name : {"config", "vpnConfig", "Authorization", "X-Auth-Token", "refresh_token", "accessToken",
                                 "PASSWORD", "new-passwd", "client_secret", "Cookie", "Set-Cookie", "credentials",
                                 "private_key", "cvc", "card_number", "CardNumber"})
            QTest::newRow(name) << QString::fromLatin1(name) << true;
        for (const char *name : {"name", "serial", "code", "groupTag", "outboundTag", "X-Room-Id", "X-Platform",
                                 "method", "path", "email", "expired_at"})
            QTest::newRow(name) << QString::fromLatin1(name) << false;
    }
    void secretNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, secret);
        QCOMPARE(Redaction::isSecretName(name), secret);
    }

    void keepsShapeAndOrder()
    {
        const Json in = Json::parse(R"({"b":1,"token":"SECRET-1","a":[{"x":null,"password":{"n":2}},"t"],"z":{"config":[1]}})");
        const Json out = Redaction::redact(in);
        QCOMPARE(QString::fromStdString(out.dump()),
                 QStringLiteral(R"({"b":1,"token":{"length":8,"sha256":"%1"},"a":[{"x":null,"password":{"type":"object"}},"t"],)"
                                R"("z":{"config":{"type":"array"}}})")
                     .arg(QString::fromStdString(Redaction::summary(Json("SECRET-1"))["sha256"].get<std::string>())));
        QVERIFY(Redaction::redact(Json("plain")) == Json("plain"));
    }

    // Far deeper than any call stack could walk: levels past the limit are
    // summed up, and nothing below them is kept.
    void hostileDepthIsCut()
    {
        Json deep = Json{{"token", "SECRET-1"}};
        for (int i = 0; i < 200000; ++i)
            deep = Json::array({std::move(deep)});
        const Json out = Redaction::redact(deep);
        int depth = 0;
        const Json *at = &out;
        while (at->is_array()) {
            ++depth;
            at = &at->at(0);
        }
        QCOMPARE(depth, Redaction::kMaxDepth);
        QCOMPARE(QString::fromStdString(at->dump()), QStringLiteral(R"({"redacted":"too deep"})"));
        QVERIFY(!QByteArray::fromStdString(out.dump()).contains("SECRET-1"));
    }

    // Linear in the number of members: 400,000 members take well under a
    // second where a keyed insert per member would take minutes.
    void wideObjectsStayLinear()
    {
        Json wide = Json::object();
        auto &members = wide.get_ref<Json::object_t &>();
        for (int i = 0; i < 400000; ++i)
            members.emplace_back("k" + std::to_string(i), i % 2 ? Json("v") : Json{{"secret", "SECRET-1"}});
        QElapsedTimer timer;
        timer.start();
        const Json out = Redaction::redact(wide);
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(out.size(), wide.size());
        QVERIFY(out.at("k399999") == Json("v"));
        QVERIFY(out.at("k0").at("secret").contains("sha256"));
    }

    void queries()
    {
        QCOMPARE(Redaction::redactQuery(QStringLiteral("page=2&token=SECRET-1&q=a%20b&flag")),
                 QStringLiteral("page=2&token=redacted&q=a%20b&flag"));
        QCOMPARE(Redaction::redactQuery(QString()), QString());
    }
};

} // namespace tst_redaction_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_redaction_ns::TestRedaction)
#include "tst_redaction.moc"
