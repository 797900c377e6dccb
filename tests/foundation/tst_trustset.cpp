#include "appsettings.h"
#include "settle.h"
#include "taskrunner.h"
#include "testmain.h"
#include "testpaths.h"
#include "tls.h"
#include "trustset.h"

#include <QAtomicInt>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

namespace tst_trustset_ns {

namespace {

QList<QSslCertificate> certsOf(const QString &path)
{
    return QSslCertificate::fromPath(path, QSsl::Pem);
}

// A reader for the process-wide trust set that counts its calls and, while
// the gate is closed, blocks the worker thread it runs on.
struct GatedReader
{
    QAtomicInt calls = 0;
    QSemaphore gate;
    QList<QSslCertificate> certs = certsOf(TestPaths::caFile());

    std::function<TrustSet()> reader()
    {
        return [this] {
            calls.ref();
            gate.acquire();
            TrustSet set;
            set.extra = certs;
            return set;
        };
    }
};

// Set in the child process of readingUnderWayEndsBeforeTheProcess.
constexpr const char *kQuitWhileReading = "LUMVAREN_TRUST_QUIT_WHILE_READING";
constexpr const char *kReadToItsEnd = "the reading went to its end";

// The child: an application that ends while its trust set is still being
// read. The certificates are parsed only on the worker, so the TLS library
// starts there, as in the app.
int quitWhileReading(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QFile file(TestPaths::caFile());
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray pem = file.readAll();
    QSemaphore started;
    setLumvarenTrustReader([pem, &started] {
        TrustSet set;
        for (int i = 0; i < 400; ++i) {
            set.extra = QSslCertificate::fromData(pem, QSsl::Pem);
            if (i == 0)
                started.release();
        }
        std::fprintf(stdout, "%s\n", kReadToItsEnd);
        std::fflush(stdout);
        return set;
    });
    startLumvarenTrust();
    started.acquire();
    return 0;
}

} // namespace

class TestTrustSet : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { setLumvarenTrustReader({}); }

    // The same root in a bundle, in a file of its own and behind a link is
    // parsed once; files without a certificate add nothing.
    void eachCertificateIsParsedOnce()
    {
        QTemporaryDir dir;
        const QByteArray ca = TestPaths::readFile(TestPaths::caFile());
        const QByteArray other = TestPaths::readFile(TestPaths::untrustedCaFile());
        QVERIFY(!ca.isEmpty() && !other.isEmpty());
        const auto write = [&](const char *name, const QByteArray &bytes) {
            QFile f(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        write("bundle.crt", ca + "\n" + other);
        write("ca.pem", ca);
        // The same certificate, folded differently and with CRLF line ends.
        QByteArray crlf = ca;
        crlf.replace('\n', "\r\n");
        write("ca-crlf.pem", crlf);
        write("junk.pem", "-----BEGIN CERTIFICATE-----\nnot base64 at all\n");
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("ca.pem")), dir.filePath(QStringLiteral("link.pem"))));
        int parsed = -1;
        const QStringList files{dir.filePath(QStringLiteral("bundle.crt")), dir.filePath(QStringLiteral("ca.pem")),
                                dir.filePath(QStringLiteral("ca-crlf.pem")), dir.filePath(QStringLiteral("junk.pem")),
                                dir.filePath(QStringLiteral("link.pem")), dir.filePath(QStringLiteral("missing.pem"))};
        const QList<QSslCertificate> certs = TrustSet::fromPemFiles(files, &parsed);
        QCOMPARE(certs, certsOf(TestPaths::caFile()) + certsOf(TestPaths::untrustedCaFile()));
        QCOMPARE(parsed, 2);
    }

    // The system's roots, each once, plus the extra CA: every root the TLS
    // backend lists is trusted, none twice.
    void theSystemRootsAreReadOnceEach()
    {
        const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
        QVERIFY2(!system.isEmpty(), "this machine has no system roots to check against");
        const QSet<QSslCertificate> distinct(system.begin(), system.end());
        const TrustSet set = TrustSet::read(TestPaths::caFile());
        const QList<QSslCertificate> all = set.all();
        QCOMPARE(QSet<QSslCertificate>(set.roots.begin(), set.roots.end()), distinct);
        QCOMPARE(set.roots.size(), distinct.size());
        QCOMPARE(set.extra, certsOf(TestPaths::caFile()));
        QCOMPARE(set.parsed, int(distinct.size()) + 1);
        QCOMPARE(lumvarenSslConfiguration(set).caCertificates(), all);
    }

    // Started once, read once on the worker, whoever waits for it and however
    // often it is started again; the waiters resume only when it is read.
    void theProcessTrustIsReadOnceAndWaitedFor()
    {
        GatedReader r;
        setLumvarenTrustReader(r.reader());
        startLumvarenTrust();
        startLumvarenTrust();
        TaskWatch<> first(lumvarenTrustReady());
        TaskWatch<> second(lumvarenTrustReady());
        drainEvents();
        QVERIFY(!first.done() && !second.done());

        r.gate.release();
        QVERIFY(settle([&] { return first.done() && second.done(); }));
        QCOMPARE(lumvarenSslConfiguration().caCertificates(), r.certs);
        TaskWatch<> later(lumvarenTrustReady());
        QVERIFY(later.done());
        startLumvarenTrust();
        drainEvents();
        QCOMPARE(r.calls.loadRelaxed(), 1);
    }

    // Nobody started it: the first to wait starts the reading.
    void theFirstWaiterStartsTheReading()
    {
        GatedReader r;
        setLumvarenTrustReader(r.reader());
        TaskWatch<> waiter(lumvarenTrustReady());
        QVERIFY(!waiter.done());
        r.gate.release();
        QVERIFY(settle([&] { return waiter.done(); }));
        QCOMPARE(r.calls.loadRelaxed(), 1);
    }

    // An application that ends while the worker still reads waits for it:
    // the process ends cleanly, with the reading done.
    void readingUnderWayEndsBeforeTheProcess()
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kQuitWhileReading), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), LumvarenTestMain::ownArguments());
        QVERIFY(child.waitForFinished(120000));
        const QByteArray output = child.readAllStandardOutput();
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY2(output.contains(kReadToItsEnd), output.constData());
    }

    // Asked for the configuration at once while the worker reads: it takes
    // the worker's set rather than reading again, and the waiters resume.
    void anImmediateCallerTakesTheWorkersSet()
    {
        GatedReader r;
        setLumvarenTrustReader(r.reader());
        startLumvarenTrust();
        TaskWatch<> waiter(lumvarenTrustReady());
        r.gate.release();
        QCOMPARE(lumvarenSslConfiguration().caCertificates(), r.certs);
        drainEvents(); // the worker's own hand-over finds it done
        QVERIFY(waiter.done());
        QCOMPARE(lumvarenSslConfiguration().caCertificates(), r.certs);
        QCOMPARE(r.calls.loadRelaxed(), 1);
    }
};

int runTest(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(kQuitWhileReading))
        return quitWhileReading(argc, argv);
    QCoreApplication app(argc, argv);
    TestTrustSet test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace tst_trustset_ns

LUMVAREN_TEST_CUSTOM_MAIN(tst_trustset_ns::runTest)
#include "tst_trustset.moc"
