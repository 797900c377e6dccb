// The card token request against the processor's stand-in on the local
// backend: the four fields form-encoded in order with the order's key, the
// processor's own refusal text, a token answer without a token, no key and
// hosts card data may not go to; no card data, key or token in the log.
#include "applocalizations.h"
#include "cardtokenclient.h"
#include "logcapture.h"
#include "peercase.h"
#include "testhosts.h"
#include "processordata.h"
#include "testmain.h"

#include <QTest>

namespace tst_cardtoken_ns {

// Sends card data through CardTokenClient to the local processor and checks both ends: the result
// the caller gets and the requests the peer recorded. The peers start once for the class, and
// init() takes fresh data before each test and each row. request() builds a client, drives its
// coroutine to the end on the peers' clock and returns the result; tokenRequests() then picks the
// token calls out of the record. A refusal made before sending shows as an error text with no
// recorded call.
class TestCardToken : public QObject
{
    Q_OBJECT

    PeerCase peers;
    // Borrowed from peers and replaced by init(), so a pointer kept from an earlier test must not
    // be used.
    BackendData *data = nullptr;

    CardTokenResult request(const QString &key, const QString &number, const QString &expiry = QStringLiteral("04/34"),
                            const QString &host = TestHosts::cardProcessorHost())
    {
        CardTokenClient client;
        client.setProcessorHost(host);
        // The blanks around the CVC are deliberate: the body expected further down holds a plain
        // 123, so the client has to trim it.
        auto out = runToCompletion(peers.clock(), client.createToken(key, number, expiry, QStringLiteral(" 123 ")),
                                   peers.driveOptions());
        // A request that does not finish leaves no value; turning that into an error text lets the
        // tests fail with a message instead of reading an empty optional.
        return out.value_or(CardTokenResult{std::nullopt, QStringLiteral("the request did not end")});
    }
    QList<PeerRequest> tokenRequests() const
    {
        QList<PeerRequest> out;
        for (const PeerRequest &r : peers.peer()->requests()) {
            // Just the path is matched here, so host and method remain for the tests to compare.
            if (r.path == u"/v1/tokens")
                out << r;
        }
        return out;
    }

private slots:
    // When this check fails, QtTest skips the test functions, so none of them runs without a peer.
    void initTestCase() { QVERIFY2(peers.start(), qPrintable(peers.errorString())); }
    void cleanupTestCase() { peers.stop(); }
    // The exact request counts below need a record that starts empty for every test and row.
    void init() { data = peers.freshData(); }

    void fieldsGoFormEncodedInOrderWithTheKey()
    {
        // Created before the request, so that the lines written while it runs are captured.
        LogCapture log;
        const CardTokenResult out = request(data->processor()->publishableKey(), QStringLiteral("4242 4242 4242 4242"));
        // QVERIFY2 leaves the function on failure, which guards the dereference of the token on
        // the next line.
        QVERIFY2(out.token, qPrintable(out.error));
        QVERIFY(data->processor()->issued(*out.token, data->processor()->publishableKey()));
        const QList<PeerRequest> sent = tokenRequests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].host, TestHosts::cardProcessorHost());
        QCOMPARE(sent[0].method, QStringLiteral("POST"));
        // %5B and %5D are the encoded brackets of names such as card[number]. The blanks are gone
        // from the number, and 04/34 is split into the month 04, its zero kept, and the four-digit
        // year 2034. Comparing the whole body also holds the order of the fields.
        QCOMPARE(sent[0].body, QByteArray("card%5Bnumber%5D=4242424242424242&card%5Bexp_month%5D=04"
                                          "&card%5Bexp_year%5D=2034&card%5Bcvc%5D=123"));
        // The key travels in this header and not in the body compared above.
        QCOMPARE(sent[0].header(QStringLiteral("Authorization")),
                 QStringLiteral("Bearer ") + data->processor()->publishableKey());
        // None of the backend's own headers go to the processor.
        for (const auto &[name, value] : sent[0].headers)
            QVERIFY2(!name.startsWith(QLatin1String("X-"), Qt::CaseInsensitive), qPrintable(name));
        QVERIFY(log.contains(QStringLiteral("[Payment] createStripeToken: submitting card to Stripe")));
        QVERIFY(log.contains(QStringLiteral("[Payment] createStripeToken response: statusCode=200")));
        // The whole captured log is searched, not just the payment lines; "4242" would catch even
        // a single group of the number, and "2034" the year as sent.
        for (const QString &secret : {QStringLiteral("4242"), QStringLiteral("SECRET-"), QStringLiteral("2034")})
            QVERIFY2(!log.all().join(u'\n').contains(secret), qPrintable(secret));
    }

    // An empty key column means the processor's own key and "none" means no key at all. The last
    // column tells the two kinds of failure apart: 1 when the processor answered, 0 when the
    // client refused before sending.
    void failuresShowTheirTexts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("expiry");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("withoutId");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("sent");
        const QString host = TestHosts::cardProcessorHost();
        const QString good = QStringLiteral("4242424242424242");
        QTest::newRow("declined") << "" << QString::fromLatin1(ProcessorData::kDeclineNumber) << "04/34" << host << false
                                  << QString::fromLatin1(ProcessorData::kDeclineMessage) << 1;
        // A 200 status alone is not success: without an id there is no token, and the general
        // failure text is shown.
        QTest::newRow("200 without id") << "" << good << "04/34" << host << true
                                        << AppLocalizations::instance()->failedProcessCard() << 1;
        QTest::newRow("no key") << "none" << good << "04/34" << host << false
                                << AppLocalizations::instance()->paymentConfigurationError() << 0;
        // The host is the right one, so it is the plain http scheme that is refused.
        QTest::newRow("http host") << "" << good << "04/34" << (QStringLiteral("http://") + host) << false
                                   << AppLocalizations::instance()->paymentConfigurationError() << 0;
        QTest::newRow("no host") << "" << good << "04/34" << "" << false
                                 << AppLocalizations::instance()->paymentConfigurationError() << 0;
        // Even with https, a path after the host makes it a configuration error.
        QTest::newRow("host with a path") << "" << good << "04/34" << (QStringLiteral("https://") + host + QStringLiteral("/x"))
                                          << false << AppLocalizations::instance()->paymentConfigurationError() << 0;
        // Key, number and host are good here, so the expiry alone stops the request, with its own
        // text.
        QTest::newRow("expiry without slash") << "" << good << "0434" << host << false
                                              << AppLocalizations::instance()->invalidExpiryDate() << 0;
    }
    void failuresShowTheirTexts()
    {
        QFETCH(QString, key);
        QFETCH(QString, number);
        QFETCH(QString, expiry);
        QFETCH(QString, host);
        QFETCH(bool, withoutId);
        QFETCH(QString, shown);
        QFETCH(int, sent);
        // Set before the request, since it changes how the processor answers.
        data->processor()->setAnswerWithoutId(withoutId);
        const QString usedKey = key == u"none" ? QString() : data->processor()->publishableKey();
        const CardTokenResult out = request(usedKey, number, expiry, host);
        QVERIFY(!out.token);
        QCOMPARE(out.error, shown);
        // For the rows with 0 this shows that the card data did not leave the client, which the
        // error text alone could not tell.
        QCOMPARE(tokenRequests().size(), sent);
    }

    // A key the processor does not know: its own refusal text.
    void anotherKeyIsRefused()
    {
        const CardTokenResult out = request(QStringLiteral("pk_test_other"), QStringLiteral("4242424242424242"));
        QVERIFY(!out.token);
        // The processor's words come through unchanged, unlike the app's own configuration text
        // used when the key is empty.
        QCOMPARE(out.error, QStringLiteral("Invalid API Key provided."));
    }
};

} // namespace tst_cardtoken_ns

LUMVAREN_TEST_MAIN(tst_cardtoken_ns::TestCardToken)
#include "tst_cardtoken.moc"
