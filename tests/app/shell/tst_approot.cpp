// The application root keeps the app-wide currency texts in step with the
// language: they are computed again on every switch, not once at start.
#include "appicons.h"
#include "applocalizations.h"
#include "approot.h"
#include "testmain.h"

#include <QTest>

namespace tst_approot_ns {

// Checks the texts that the app root hands to the icon set when the language changes. A data table
// gives a series of languages and the texts expected after the last one, and the test replays that
// series on the shared singletons. Those singletons live on between rows, so each row names its
// own starting language.
class TestAppRoot : public QObject
{
    Q_OBJECT
private slots:
    void currencyFollowsEveryLanguageSwitch_data()
    {
        QTest::addColumn<QStringList>("switches");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("secondaryPrefix");
        QTest::newRow("english") << QStringList{"en"} << "AUD" << "A$" << "US$";
        // Spelled-out names carry a trailing space before the amount, while the symbols A$ and US$
        // do not.
        QTest::newRow("japanese spells the name") << QStringList{"en", "ja"} << "豪ドル" << "豪ドル " << "米ドル ";
        QTest::newRow("back to german") << QStringList{"ja", "de"} << "AUD" << "A$" << "US-Dollar ";
    }
    void currencyFollowsEveryLanguageSwitch()
    {
        QFETCH(QStringList, switches);
        QFETCH(QString, code);
        QFETCH(QString, prefix);
        QFETCH(QString, secondaryPrefix);
        // The root has to exist before the first switch, since the test itself never writes the
        // texts it reads from AppIcons.
        AppRoot::instance();
        for (const QString &language : switches)
            QVERIFY(AppLocalizations::instance()->setVariant(language));
        AppIcons *icons = AppIcons::instance();
        QCOMPARE(icons->currencyCode(), code);
        QCOMPARE(icons->currencyPrefix(), prefix);
        QCOMPARE(icons->secondaryCurrencyPrefix(), secondaryPrefix);
    }

    // Sets English itself because the rows above end on German.
    void titleFromTheCatalogue()
    {
        QVERIFY(AppLocalizations::instance()->setVariant("en"));
        QCOMPARE(AppRoot::instance()->title(), QStringLiteral("Lumvaren"));
    }
};

} // namespace tst_approot_ns

LUMVAREN_TEST_MAIN(tst_approot_ns::TestAppRoot)
#include "tst_approot.moc"
