#include "folderclockcase.h"
#include "logcapture.h"
#include "servicelog.h"
#include "testmain.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>

namespace tst_servicelog_ns {
#endif

using namespace std::chrono_literals;

namespace {

QStringList numbered(int from, int to)
{
    QStringList lines;
    for (int i = from; i <= to; ++i)
        lines << QStringLiteral("line %1").arg(i);
    return lines;
}

} // namespace

class TestServiceLog : public QObject, public FolderClockCase
{
    Q_OBJECT

    std::unique_ptr<ServiceLog> m_log;
    std::unique_ptr<QAbstractItemModelTester> m_modelTester;

    QString path() const { return m_dir->filePath(QStringLiteral("core.log")); }

    void append(const QByteArray &bytes, const QString &file = QString())
    {
        QFile f(file.isEmpty() ? path() : file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
        QCOMPARE(f.write(bytes), bytes.size());
    }

    void rewrite(const QByteArray &bytes)
    {
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // Follows the file without its timer: each tick is a call.
    void follow(const QString &file = QString())
    {
        m_log->start(file.isEmpty() ? path() : file);
        m_log->stop();
    }

private slots:
    void init()
    {
        makeFolderAndClock();
        m_log = std::make_unique<ServiceLog>();
        m_modelTester = std::make_unique<QAbstractItemModelTester>(m_log.get(),
                                                                   QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    void cleanup()
    {
        m_modelTester.reset();
        m_log.reset();
        dropFolderAndClock();
    }

    // Three characters without a line break wait; the rest of the line
    // comes with the next tick.
    void lineSplitAcrossTicks()
    {
        follow();
        QSignalSpy changed(m_log.get(), &ServiceLog::linesChanged);
        append("abc");
        m_log->readNewLines();
        QVERIFY(m_log->lines().isEmpty());
        QCOMPARE(changed.size(), 0);
        QCOMPARE(m_log->partialLine(), QStringLiteral("abc"));
        append("def\nghi");
        m_log->readNewLines();
        QCOMPARE(m_log->lines(), QStringList{"abcdef"});
        QCOMPARE(m_log->partialLine(), QStringLiteral("ghi"));
        QCOMPARE(changed.size(), 1);
    }

    // Lines are kept as written, carriage returns included; empty and blank
    // ones are dropped.
    void blankLinesDroppedOthersKeptAsTheyAre()
    {
        follow();
        append("first\r\n\r\n  \r\n\t\nsecond\r\n  indented\n");
        m_log->readNewLines();
        QCOMPARE(m_log->lines(), (QStringList{"first\r", "second\r", "  indented"}));
    }

    // A character whose bytes arrive in two ticks stays whole; bytes that
    // are not UTF-8 show as replacement characters.
    void utf8SplitAcrossTicks()
    {
        follow();
        append("caf\xc3");
        m_log->readNewLines();
        append("\xa9 \xe6\x9d");
        m_log->readNewLines();
        append("\xb1\xe4\xba\xac\n");
        m_log->readNewLines();
        QCOMPARE(m_log->lines(), QStringList{QStringLiteral("café 東京")});
        append("bad \xff byte\n");
        m_log->readNewLines();
        QCOMPARE(m_log->lines().last(), QStringLiteral("bad \uFFFD byte"));
    }

    // The core emptied or cut its file: the buffer empties and reading starts
    // over at the file's first byte. So too for a new file under the name.
    void truncatedOrReplacedFileIsReadFromItsStart()
    {
        follow();
        append("one\ntwo\nthree\n");
        m_log->readNewLines();
        QCOMPARE(m_log->lines().size(), 3);
        rewrite("new\n");
        m_log->readNewLines();
        QCOMPARE(m_log->lines(), QStringList{"new"});
        QCOMPARE(m_log->readOffset(), 4);

        // Replaced by a longer file: its size alone would not tell.
        const QString other = m_dir->filePath(QStringLiteral("core.log.new"));
        append("fresh 1\nfresh 2\nfresh 3\n", other);
        QVERIFY(QFile::remove(path()));
        QVERIFY(QFile::rename(other, path()));
        m_log->readNewLines();
        QCOMPARE(m_log->lines(), (QStringList{"fresh 1", "fresh 2", "fresh 3"}));
    }

    // A tick that finds no file changes nothing; the file that appears later
    // is read from its start.
    void missingFileIsWaitedFor()
    {
        follow();
        m_log->readNewLines();
        QCOMPARE(m_log->readOffset(), 0);
        append("late\n");
        m_log->readNewLines();
        QCOMPARE(m_log->lines(), QStringList{"late"});
    }

    // At most 7000 lines: the oldest go.
    void keepsTheNewest7000Lines()
    {
        QSignalSpy changed(m_log.get(), &ServiceLog::linesChanged);
        m_log->appendText(numbered(1, 7001).join(u'\n') + u'\n');
        QCOMPARE(m_log->count(), 7000);
        QCOMPARE(m_log->lines().first(), QStringLiteral("line 2"));
        QCOMPARE(m_log->lines().last(), QStringLiteral("line 7001"));
        m_log->appendText(numbered(7002, 8001).join(u'\n') + u'\n');
        QCOMPARE(m_log->count(), 7000);
        QCOMPARE(m_log->lines().first(), QStringLiteral("line 1002"));
        QCOMPARE(m_log->rowCount(), 7000);
        QCOMPARE(m_log->data(m_log->index(6999), ServiceLog::LineRole).toString(), QStringLiteral("line 8001"));
        QCOMPARE(changed.size(), 2);
    }

    // A log far ahead of the reader: only its newest bytes are read (the
    // older lines would not be kept anyway), from the first whole line in
    // them on.
    void farBehindSkipsToTheNewestBytes()
    {
        follow();
        QByteArray big;
        int n = 0;
        while (big.size() < ServiceLog::kMaxReadPerTick + 100000)
            big += "core line " + QByteArray::number(++n) + " " + QByteArray(1000, 'x') + '\n';
        append(big);
        m_log->readNewLines();
        QCOMPARE(m_log->readOffset(), big.size());
        const QStringList lines = m_log->lines();
        QVERIFY(lines.size() < n - 50);
        QVERIFY(lines.last().startsWith(QStringLiteral("core line %1 ").arg(n)));
        const int first = lines.first().section(u' ', 2, 2).toInt();
        QCOMPARE(lines.size(), n - first + 1);
        for (const QString &line : lines)
            QVERIFY2(line.startsWith(QLatin1String("core line ")) && line.endsWith(QString(1000, u'x')),
                     qPrintable(line.left(40)));
    }

    // Clearing empties the buffer and the file; reading goes on from the
    // file's new start.
    void clearEmptiesBufferAndFile()
    {
        follow();
        QSignalSpy changed(m_log.get(), &ServiceLog::linesChanged);
        append("one\ntwo\npart");
        m_log->readNewLines();
        m_log->clear();
        QVERIFY(m_log->lines().isEmpty());
        QVERIFY(m_log->partialLine().isEmpty());
        QCOMPARE(QFileInfo(path()).size(), 0);
        QCOMPARE(changed.size(), 2);
        append("after\n");
        m_log->readNewLines();
        QCOMPARE(m_log->lines(), QStringList{"after"});

        // Without a file: only the notification.
        QVERIFY(QFile::remove(path()));
        m_log->clear();
        QCOMPARE(changed.size(), 4);
        QVERIFY(!QFileInfo::exists(path()));
    }

    // A link or anything but a regular file is neither read nor emptied.
    void onlyRegularFiles()
    {
#ifdef Q_OS_UNIX
        LogCapture developerLog;
        const QString target = m_dir->filePath(QStringLiteral("elsewhere.txt"));
        append("precious\n", target);
        const QString link = m_dir->filePath(QStringLiteral("link.log"));
        QVERIFY(QFile::link(target, link));
        follow(link);
        m_log->clear();
        QVERIFY(m_log->lines().isEmpty());
        QCOMPARE(QFileInfo(target).size(), 9);
        QVERIFY(developerLog.contains(QStringLiteral("Error reading logs: the log file is a link")));
        QVERIFY(developerLog.contains(QStringLiteral("Error clearing logs: the log file is a link")));

        const QString fifo = m_dir->filePath(QStringLiteral("fifo.log"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        ServiceLog other;
        other.start(fifo); // would block for ever if it opened the pipe
        other.stop();
        other.clear();
        QVERIFY(other.lines().isEmpty());
        QVERIFY(developerLog.contains(QStringLiteral("Error reading logs: the log file is not a regular file")));
#else
        QSKIP("Links and pipes as log files are a Unix matter");
#endif
    }

    void exportText_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("countLine"); // empty: none
        QTest::addColumn<int>("firstShown");
        QTest::newRow("empty") << 0 << QString() << 0;
        QTest::newRow("1000 lines") << 1000 << QString() << 1;
        QTest::newRow("1001 lines") << 1001 << QStringLiteral("(showing last 1000 of 1001 entries)") << 2;
    }

    // The header, the count, and the newest 1000 lines oldest first; the
    // unfinished line is not part of it.
    void exportText()
    {
        QFETCH(int, lines);
        QFETCH(QString, countLine);
        QFETCH(int, firstShown);
        if (lines > 0)
            m_log->appendText(numbered(1, lines).join(u'\n') + QStringLiteral("\nunfinished"));
        const UtcTime at = UtcTime::fromUtcFields(2026, 3, 4, 5, 6, 7, 123000);
        m_clock->setWall(at);
        const QString stamp = QDateTime::fromMSecsSinceEpoch(at.millisecondsSinceEpoch(), Qt::LocalTime)
                                  .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
        QStringList expected{QStringLiteral("=== Service Logs ==="), QStringLiteral("Exported at: ") + stamp,
                             QStringLiteral("Total entries: %1").arg(lines)};
        if (!countLine.isEmpty())
            expected << countLine;
        expected << QString();
        if (lines > 0)
            expected << numbered(firstShown, lines);
        QCOMPARE(m_log->exportText(), expected.join(u'\n') + u'\n');

        // Microseconds show only when there are some.
        m_clock->setWall(at + std::chrono::microseconds(456));
        QVERIFY(m_log->exportText().contains(QStringLiteral("Exported at: ") + stamp + QStringLiteral("456\n")));
    }
};

} // namespace tst_servicelog_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_servicelog_ns::TestServiceLog)
#include "tst_servicelog.moc"
