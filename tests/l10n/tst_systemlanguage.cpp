// Run with LANG=tl_PH and nothing else set (see CMakeLists.txt): the
// catalogue follows the system's languages as the system states them.
#include "applocalizations.h"
#include "localeresolution.h"
#include "testmain.h"

#include <QTest>

namespace tst_systemlanguage_ns {

class TestSystemLanguage : public QObject
{
    Q_OBJECT
private slots:
    void tagalogSystemGetsEnglish()
    {
        QCOMPARE(qEnvironmentVariable("LANG"), QStringLiteral("tl_PH"));
        AppLocalizations *catalogue = AppLocalizations::instance();
        QVERIFY(catalogue->setVariant(QStringLiteral("de")));
        catalogue->useLanguage(QString());
        // Qt reads "tl" as Filipino; the system said Tagalog, which has no variant.
        QCOMPARE(catalogue->localeName(), QStringLiteral("en"));
        QCOMPARE(l10n::systemPreferredLanguages(), QStringList{QStringLiteral("tl_PH")});
    }
};

} // namespace tst_systemlanguage_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_systemlanguage_ns::TestSystemLanguage)
#include "tst_systemlanguage.moc"
