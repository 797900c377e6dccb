// Replays the record readers' fuzz corpus (real answers of the backend and a
// few shapes it also sends) through the fuzz entry, so every build checks
// that no reader raises anything but a client error and that every record
// reads back what it writes.
#include "fuzzrecordreaders.h"

#include "fakeclock.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace tst_recordcorpus_ns {

class TestRecordCorpus : public QObject
{
    Q_OBJECT
private slots:
    void replay_data()
    {
        QTest::addColumn<QString>("path");
        const QDir dir(QStringLiteral(LUMVAREN_RECORD_CORPUS_DIR));
        const QStringList files = dir.entryList(QDir::Files, QDir::Name);
        QVERIFY2(files.size() >= 20, qPrintable(dir.path()));
        for (const QString &file : files)
            QTest::newRow(qPrintable(file)) << dir.filePath(file);
    }
    void replay()
    {
        QFETCH(QString, path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray input = f.readAll();
        FakeClock clock;
        QCOMPARE(fuzzRecordReaders(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size())), 0);
    }

    // Inputs a fuzzer reaches quickly: not JSON, too deep, empty.
    void oddInputs()
    {
        for (const QByteArray &input : {QByteArray(), QByteArray("{"), QByteArray(200, '['), QByteArray("null"),
                                        QByteArray("{\"data\":[[{}]]}")})
            QCOMPARE(fuzzRecordReaders(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size())), 0);
    }
};

} // namespace tst_recordcorpus_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_recordcorpus_ns::TestRecordCorpus)
#include "tst_recordcorpus.moc"
