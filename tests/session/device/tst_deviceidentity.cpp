// The device identity: how the platform's information becomes the name,
// serial and system a sign-in sends, the fixed stand-in when it cannot be
// read, and the Linux reader over a directory of its own.
#include "deviceidentity.h"
#include "platformdeviceinfo.h"
#include "taskrunner.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace tst_deviceidentity_ns {

namespace {

// Checks how the values a DeviceInfoSource reads become a DeviceIdentity's name, serial and
// system, first with a fake source and then, off Windows, with the real reader pointed at a
// temporary directory. The fake hands back the optional a test placed in it, or throws when told
// to, so deviceIdentityFrom meets success, absence and an exception in turn. Two tests install a
// stack-allocated source as the process-wide instance and must clear it again before that source
// goes out of scope. The reader tests write their own system files and read them back through the
// same conversion.
class FakeDeviceInfo final : public DeviceInfoSource
{
public:
    std::optional<PlatformDeviceInfo> info;
    bool raises = false;
    std::optional<PlatformDeviceInfo> read() const override
    {
        if (raises)
            throw std::runtime_error("registry closed");
        return info;
    }
};

// Parent directories are made first because opening a file for writing does not create them.
// WriteOnly truncates an existing file, which linuxReader relies on to replace the machine id. A
// failed open or a short write gives false.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

} // namespace

class TestDeviceIdentity : public QObject
{
    Q_OBJECT
private slots:
    void fromPlatformInformation_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<int>("build");
        QTest::addColumn<QString>("machineId");
        QTest::addColumn<QString>("displayVersion");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("system");
        QTest::newRow("windows 10") << "Windows 10 Pro" << 19045 << "{6F1E2C0A-1B2C-4D5E-8F90-A1B2C3D4E5F6}" << "22H2"
                                    << "Windows 10 Pro" << "6F1E2C0A-1B2C-4D5E-8F90-A1B2C3D4E5F6" << "windows 22H2";
        // Build 22631 turns the product's "10" into "11", although the product text itself still
        // says 10.
        QTest::newRow("windows 11 names itself 10") << "Windows 10 Pro" << 22631 << "{A}" << "23H2"
                                                    << "Windows 11 Pro" << "A" << "windows 23H2";
        // This row and the next pin the boundary: 22000 renames the product, 21999 leaves it
        // alone.
        QTest::newRow("first windows 11 build") << "Windows 10 Home" << 22000 << "A" << "21H2" << "Windows 11 Home" << "A"
                                                << "windows 21H2";
        QTest::newRow("last windows 10 build") << "Windows 10 Home" << 21999 << "A" << "21H2" << "Windows 10 Home" << "A"
                                               << "windows 21H2";
        // The replacement is plain text over the whole name, so the year 2010 becomes 2011 as
        // well.
        QTest::newRow("every 10 replaced") << "Windows 10 Enterprise LTSC 2010" << 26100 << "A" << "24H2"
                                           << "Windows 11 Enterprise LTSC 2011" << "A" << "windows 24H2";
        // Braces go wherever they stand, not just the outer pair: "{ab{cd}ef}" gives "abcdef".
        QTest::newRow("braces inside the id") << "Windows 10 Pro" << 19045 << "{ab{cd}ef}" << "22H2" << "Windows 10 Pro"
                                              << "abcdef" << "windows 22H2";
        // Empty values that were read are no failure: the fallback stays out, and the system keeps
        // the space before its empty version.
        QTest::newRow("empty values used as they are") << "" << 0 << "" << "" << "" << "" << "windows ";
    }
    void fromPlatformInformation()
    {
        QFETCH(QString, product);
        QFETCH(int, build);
        QFETCH(QString, machineId);
        QFETCH(QString, displayVersion);
        QFETCH(QString, name);
        QFETCH(QString, serial);
        QFETCH(QString, system);
        FakeDeviceInfo source;
        // The member order differs from the column order: the display version comes second.
        // Product and version are both strings, so swapping them would still compile.
        source.info = PlatformDeviceInfo{product, displayVersion, build, machineId, QStringLiteral("windows")};
        const DeviceIdentity id = deviceIdentityFrom(source);
        QCOMPARE(id.name, name);
        QCOMPARE(id.serial, serial);
        QCOMPARE(id.system, system);
    }

    void unreadableInformationGivesTheFallback()
    {
        // info stays unset, so read() returns an empty optional.
        FakeDeviceInfo source;
        const QVariantMap expected{{QStringLiteral("name"), QStringLiteral("Unknown Device")},
                                   {QStringLiteral("serial"), QStringLiteral("unknown")},
                                   {QStringLiteral("system"), QStringLiteral("unknown")}};
        QCOMPARE(deviceIdentityFrom(source).toMap(), expected);
        // Now read() throws before it looks at info; the exception must end in the same fallback
        // instead of reaching the caller.
        source.raises = true;
        QCOMPARE(deviceIdentityFrom(source).toMap(), expected);
    }

    void asynchronousReadUsesTheInstalledSource()
    {
        FakeDeviceInfo source;
        source.info = PlatformDeviceInfo{QStringLiteral("Windows 10 Pro"), QStringLiteral("24H2"), 26100,
                                         QStringLiteral("{X}"), QStringLiteral("windows")};
        DeviceInfoSource::setInstance(&source);
        const DeviceIdentity id = runOnRealClock(getDeviceIdentity());
        // Cleared before the comparison, because a failing QCOMPARE returns at once and would
        // leave the instance pointing at a dead local.
        DeviceInfoSource::setInstance(nullptr);
        // The extra parentheses keep the commas of the braced initializer from splitting the
        // macro's arguments.
        QCOMPARE(id, (DeviceIdentity{QStringLiteral("Windows 11 Pro"), QStringLiteral("X"), QStringLiteral("windows 24H2")}));
    }

    void clearingTheInstalledSourceRestoresThePlatformOne()
    {
        FakeDeviceInfo source;
        DeviceInfoSource::setInstance(&source);
        // The cast gives both sides the same pointer type, which QCOMPARE needs.
        QCOMPARE(&DeviceInfoSource::instance(), static_cast<const DeviceInfoSource *>(&source));
        DeviceInfoSource::setInstance(nullptr);
        const DeviceInfoSource &platform = DeviceInfoSource::instance();
        // A dynamic_cast of a pointer gives null for another type, so this proves which class came
        // back.
        QVERIFY(dynamic_cast<const PlatformDeviceInfoSource *>(&platform));
        QCOMPARE(&DeviceInfoSource::instance(), &platform); // one for the life of the program
    }

#ifndef Q_OS_WIN
    void linuxReader()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString machineId = QStringLiteral("0123456789abcdef0123456789abcdef");
        // The trailing newline must not count as part of the id, or its 32 digits would not be
        // accepted.
        QVERIFY(writeFile(root.filePath(QStringLiteral("etc/machine-id")), machineId.toLatin1() + '\n'));
        QVERIFY(writeFile(root.filePath(QStringLiteral("etc/os-release")),
                          "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"));
        const PlatformDeviceInfoSource source(root.path());
        const DeviceIdentity id = deviceIdentityFrom(source);
        // The name comes from PRETTY_NAME, not NAME, and the system's number from VERSION_ID, both
        // without their quotes.
        QCOMPARE(id.name, QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
        QCOMPARE(id.system, QStringLiteral("linux 12"));
        // A UUID of this application's own, stable, never the machine id.
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"))
                     .match(id.serial)
                     .hasMatch(),
                 qPrintable(id.serial));
        // The dashes go first, since an unbroken run of 32 digits could not match across them;
        // case is ignored because the serial is upper case and the id lower.
        QVERIFY(!QString(id.serial).remove(QLatin1Char('-')).contains(machineId, Qt::CaseInsensitive));
        QCOMPARE(deviceIdentityFrom(source), deviceIdentityFrom(source));

        // The same source object is used again, so a different serial also shows that the file is
        // read anew each time.
        QVERIFY(writeFile(root.filePath(QStringLiteral("etc/machine-id")), "fedcba9876543210fedcba9876543210"));
        const QString other = deviceIdentityFrom(source).serial;
        QVERIFY(other != id.serial);
    }

    void linuxReaderFailures_data()
    {
        QTest::addColumn<QByteArray>("etcMachineId");   // "-" for no file
        QTest::addColumn<QByteArray>("dbusMachineId");  // "-" for no file
        QTest::addColumn<bool>("readable");
        QTest::newRow("no machine id") << QByteArray("-") << QByteArray("-") << false;
        // The right length of 32, but the last character is a "g".
        QTest::newRow("not hex") << QByteArray("0123456789abcdef0123456789abcdeg") << QByteArray("-") << false;
        QTest::newRow("too short") << QByteArray("0123") << QByteArray("-") << false;
        // Here the file exists with nothing in it, unlike the "-" rows, where it is not created.
        QTest::newRow("empty") << QByteArray("") << QByteArray("-") << false;
        // Upper-case digits and a trailing newline are accepted, and the file under var/lib/dbus
        // is enough by itself.
        QTest::newRow("only the older place") << QByteArray("-") << QByteArray("0123456789ABCDEF0123456789ABCDEF\n") << true;
    }
    void linuxReaderFailures()
    {
        QFETCH(QByteArray, etcMachineId);
        QFETCH(QByteArray, dbusMachineId);
        QFETCH(bool, readable);
        QTemporaryDir root;
        if (etcMachineId != "-")
            QVERIFY(writeFile(root.filePath(QStringLiteral("etc/machine-id")), etcMachineId));
        if (dbusMachineId != "-")
            QVERIFY(writeFile(root.filePath(QStringLiteral("var/lib/dbus/machine-id")), dbusMachineId));
        const DeviceIdentity id = deviceIdentityFrom(PlatformDeviceInfoSource(root.path()));
        // An unreadable id must give the whole fallback, not an identity with just the serial
        // missing.
        QCOMPARE(id == DeviceIdentity::fallback(), !readable);
        if (readable)
            QCOMPARE(id.name, QStringLiteral("Linux")); // no os-release
    }
#endif
};

} // namespace tst_deviceidentity_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_deviceidentity_ns::TestDeviceIdentity)
#include "tst_deviceidentity.moc"
