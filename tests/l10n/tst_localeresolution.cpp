/*
 * Checks the path from a language preference to one of the application's variants: environment
 * variables give raw tags, parseLocaleTag() reads a tag, and resolveVariant() picks a variant from
 * a list of tags. lookupVariant() is the stricter step that takes a single locale and reports an
 * error instead of falling back to English. The two treat Simplified Chinese differently, so a row
 * that holds for one need not hold for the other.
 */
#include "localeresolution.h"
#include "testmain.h"

#include <QTest>

namespace tst_localeresolution_ns {

using namespace l10n;

class TestLocaleResolution : public QObject
{
    Q_OBJECT
private slots:
    // Covers reading hyphens or underscores in any letter case and writing the result with
    // underscores. Charset, modifier and extensions are dropped, and text with no usable language
    // gives an empty string.
    void parsesTagsWithoutCanonicalisingThemAway_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("parsed");
        QTest::newRow("bcp47") << "zh-Hant-TW" << "zh_Hant_TW";
        QTest::newRow("underscore, odd case") << "ZH_hans_cn" << "zh_Hans_CN";
        QTest::newRow("posix charset") << "en_US.UTF-8" << "en_US";
        // The modifier is discarded, not turned into a script, so the result says nothing about
        // Latin.
        QTest::newRow("posix modifier") << "sr_RS@latin" << "sr_RS";
        QTest::newRow("numeric region") << "es-419" << "es_419";
        QTest::newRow("extensions dropped") << "de-DE-u-co-phonebk" << "de_DE";
        // Old language codes are replaced by their current ones, which is what lets "in" and "jw"
        // reach the variants id and jv further down.
        QTest::newRow("in is Indonesian") << "in_ID" << "id_ID";
        QTest::newRow("jw is Javanese") << "jw" << "jv";
        QTest::newRow("iw is Hebrew") << "iw" << "he";
        QTest::newRow("mo is Romanian") << "mo" << "ro";
        // Tagalog must not become fil: that variant exists, and the user would then get Filipino
        // instead of the English fallback.
        QTest::newRow("tl stays Tagalog") << "tl" << "tl";
        QTest::newRow("deprecated country") << "my-BU" << "my_MM";
        QTest::newRow("deprecated country ZR") << "fr_ZR" << "fr_CD";
        QTest::newRow("C locale") << "C" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("digits") << "12" << "";
    }
    void parsesTagsWithoutCanonicalisingThemAway()
    {
        QFETCH(QString, tag);
        QFETCH(QString, parsed);
        QCOMPARE(parseLocaleTag(tag).toString(), parsed);
    }

    // What the catalogue loader does with a locale that resolution settled on.
    void looksUpTheVariantOfALocale_data()
    {
        // An empty variant stands for an unsupported locale. The test uses it for both checks, so
        // isSupported() and lookupVariant() cannot drift apart.
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("variant");
        QTest::newRow("in") << "in" << "id";
        QTest::newRow("in_ID") << "in_ID" << "id";
        QTest::newRow("jw") << "jw" << "jv";
        QTest::newRow("zh_SG") << "zh_SG" << "zh_SG";
        // The lookup takes an exact variant or else the plain language, and there is no zh_CN, so
        // this gives "zh". Choosing zh_SG for zh-CN is the work of resolveVariant(), which has to
        // run first.
        QTest::newRow("zh_CN handed over directly") << "zh_CN" << "zh";
        QTest::newRow("zh_Hans handed over directly") << "zh_Hans" << "zh";
        QTest::newRow("zh_TW") << "zh_TW" << "zh";
        QTest::newRow("pt_BR") << "pt_BR" << "pt";
        QTest::newRow("en_US") << "en_US" << "en";
        QTest::newRow("es_419") << "es_419" << "es";
        QTest::newRow("fil_PH") << "fil_PH" << "fil";
        // iw is read as he and mo as ro, and neither has a variant. Replacing an old code does not
        // make a language supported.
        QTest::newRow("iw unsupported") << "iw" << "";
        QTest::newRow("mo unsupported") << "mo" << "";
        QTest::newRow("tl unsupported") << "tl" << "";
    }
    void looksUpTheVariantOfALocale()
    {
        QFETCH(QString, tag);
        QFETCH(QString, variant);
        const LocaleTag locale = parseLocaleTag(tag);
        QCOMPARE(isSupported(locale), !variant.isEmpty());
        QCOMPARE(lookupVariant(locale).variant, variant);
    }

    // The message quotes the parsed form: "xx-YY" goes in and "xx_YY" is named. Only the beginning
    // is compared, so the text after it may change.
    void lookupOfAnUnsupportedLocaleNamesIt()
    {
        const VariantLookup result = lookupVariant(parseLocaleTag(u"xx-YY"));
        QVERIFY(!result.ok());
        QVERIFY2(result.error.startsWith(
                     QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"xx_YY\"")),
                 qPrintable(result.error));
    }

    // The order of the rules matters: a Chinese first choice is settled by script or country, then
    // the list is searched by language, then by country alone, and English is the last resort.
    void resolvesPreferredLocalesToAVariant_data()
    {
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QString>("variant");
        QTest::newRow("zh-TW") << QStringList{"zh-TW"} << "zh";
        QTest::newRow("zh-HK") << QStringList{"zh-HK"} << "zh";
        QTest::newRow("zh-Hant-HK") << QStringList{"zh-Hant-HK"} << "zh";
        QTest::newRow("plain zh") << QStringList{"zh"} << "zh";
        QTest::newRow("zh-CN") << QStringList{"zh-CN"} << "zh_SG";
        QTest::newRow("zh-SG") << QStringList{"zh-SG"} << "zh_SG";
        QTest::newRow("zh-MY") << QStringList{"zh-MY"} << "zh_SG";
        QTest::newRow("zh-Hans") << QStringList{"zh-Hans"} << "zh_SG";
        // The script outweighs the country: Hans with TW is Simplified, although zh-TW gives "zh".
        QTest::newRow("zh-hans-TW, script in any case") << QStringList{"zh-hans-TW"} << "zh_SG";
        QTest::newRow("zh-Hans-HK") << QStringList{"zh-Hans-HK"} << "zh_SG";
        QTest::newRow("sv-SE") << QStringList{"sv-SE"} << "en";
        QTest::newRow("nothing preferred") << QStringList{} << "en";
        QTest::newRow("in-ID") << QStringList{"in-ID"} << "id";
        QTest::newRow("jw") << QStringList{"jw"} << "jv";
        QTest::newRow("iw-IL") << QStringList{"iw-IL"} << "en";
        QTest::newRow("tl-PH") << QStringList{"tl-PH"} << "en";
        QTest::newRow("de-AT") << QStringList{"de-AT"} << "de";
        QTest::newRow("pt-BR") << QStringList{"pt-BR"} << "pt";
        QTest::newRow("second choice by language") << QStringList{"sv-SE", "ru-RU"} << "ru";
        // Preference order comes before precision: de-CH matches "de" by language only, yet it
        // wins over "fr", which matches exactly but comes second.
        QTest::newRow("first language beats a later exact match") << QStringList{"de-CH", "fr"} << "de";
        QTest::newRow("first Chinese choice wins") << QStringList{"zh-HK", "zh-CN"} << "zh";
        // The Chinese rule is for the first choice only: later on, zh-CN and
        // zh-Hans match plain zh by language, zh-SG matches zh_SG exactly.
        QTest::newRow("zh-CN as a later choice") << QStringList{"sv-SE", "zh-CN"} << "zh";
        QTest::newRow("zh-Hans as a later choice") << QStringList{"sv-SE", "zh-Hans"} << "zh";
        QTest::newRow("zh-SG as a later choice") << QStringList{"sv-SE", "zh-SG"} << "zh_SG";
        QTest::newRow("Traditional as a later choice") << QStringList{"sv-SE", "zh-TW"} << "zh";
        // "C" parses to nothing and does not use up the first place, so zh-CN is still treated as
        // the first choice and gives zh_SG, not the "zh" of a later choice.
        QTest::newRow("unreadable first tag skipped") << QStringList{"C", "zh-CN"} << "zh_SG";
        // With no language match the country alone decides.
        QTest::newRow("country alone") << QStringList{"sv-SG"} << "zh_SG";
        // Country matches wait until the whole list has been tried by language. sv-SG would give
        // zh_SG through its country, but ja-JP matches by language and wins.
        QTest::newRow("language beats an earlier country") << QStringList{"sv-SG", "ja-JP"} << "ja";
    }
    void resolvesPreferredLocalesToAVariant()
    {
        QFETCH(QStringList, preferred);
        QFETCH(QString, variant);
        QCOMPARE(resolveVariant(preferred), variant);
    }

    // The system's languages as it states them: Qt's expansion of "tl_PH"
    // adds Filipino, which the user never asked for.
    void readsThePreferredLanguagesFromTheEnvironment_data()
    {
        // The languages column pins the list as read and the variant column what resolution makes
        // of it, so a failure shows which of the two steps went wrong.
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("variant");
        QTest::newRow("Tagalog") << QStringList{"LANG=tl_PH"} << QStringList{"tl_PH"} << "en";
        // The charset stays in the list. Removing it is left to the parser, so the values can be
        // compared exactly as the environment states them.
        QTest::newRow("Tagalog with a charset") << QStringList{"LANG=tl_PH.UTF-8"} << QStringList{"tl_PH.UTF-8"} << "en";
        // LANGUAGE replaces the locale's own language instead of adding to it: de_DE is gone from
        // the list, and since tl has no variant the answer is ru, not de.
        QTest::newRow("LANGUAGE lists them") << QStringList{"LANG=de_DE.UTF-8", "LANGUAGE=tl_PH:ru"}
                                             << QStringList{"tl_PH", "ru"} << "ru";
        QTest::newRow("empty LANGUAGE entries") << QStringList{"LANG=en_US.UTF-8", "LANGUAGE=:pt_BR::"}
                                                << QStringList{"pt_BR"} << "pt";
        // One variable supplies the locale, in the order LC_ALL, LC_MESSAGES, LANG. The others are
        // not appended as further choices.
        QTest::newRow("LC_ALL first") << QStringList{"LC_ALL=ru_RU.UTF-8", "LC_MESSAGES=fr_FR", "LANG=de_DE"}
                                      << QStringList{"ru_RU.UTF-8"} << "ru";
        QTest::newRow("LC_MESSAGES before LANG") << QStringList{"LC_MESSAGES=fr_FR.UTF-8", "LANG=de_DE.UTF-8"}
                                                 << QStringList{"fr_FR.UTF-8"} << "fr";
        // A variable that is set but empty counts as unset, so the search goes on to LANG.
        QTest::newRow("empty LC_ALL skipped") << QStringList{"LC_ALL=", "LANG=ja_JP.UTF-8"} << QStringList{"ja_JP.UTF-8"}
                                              << "ja";
        // With the C or POSIX locale the list is empty even if LANGUAGE is set, and an empty list
        // resolves to English.
        QTest::newRow("C ignores LANGUAGE") << QStringList{"LANG=C", "LANGUAGE=de"} << QStringList{} << "en";
        QTest::newRow("POSIX ignores LANGUAGE") << QStringList{"LC_ALL=POSIX", "LANG=fr_FR", "LANGUAGE=fr"}
                                                << QStringList{} << "en";
        QTest::newRow("nothing set") << QStringList{} << QStringList{} << "en";
        QTest::newRow("Simplified Chinese") << QStringList{"LANG=zh_CN.UTF-8"} << QStringList{"zh_CN.UTF-8"} << "zh_SG";
        QTest::newRow("Serbian Latin, then Javanese") << QStringList{"LANG=sr_RS@latin", "LANGUAGE=sr@latin:jw"}
                                                      << QStringList{"sr@latin", "jw"} << "jv";
    }
    void readsThePreferredLanguagesFromTheEnvironment()
    {
        QFETCH(QStringList, environment);
        QFETCH(QStringList, languages);
        QFETCH(QString, variant);
        QProcessEnvironment env(QProcessEnvironment::InheritFromParent);
        env.clear();
        // Splits at the first equals sign only, so a value may contain more of them, and "LC_ALL="
        // inserts the variable with an empty value.
        for (const QString &entry : environment)
            env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        const QStringList read = preferredLanguagesFromEnvironment(env);
        QCOMPARE(read, languages);
        QCOMPARE(resolveVariant(read), variant);
    }

    // Letter spacing is for scripts with capitals; it pulls Thai, Devanagari,
    // Han, Arabic... apart.
    void knowsWhichScriptsHaveCapitals()
    {
        const QStringList cased{"en", "fil", "fr", "de", "id", "it", "jv", "ms", "pt", "es", "tr", "vi", "ru"};
        // Compares both ways: a variant missing from the list must report no capitals, and a
        // listed one must report them. A new variant in a cased script has to be added to the list
        // above.
        for (const QString &variant : l10n::variantNames())
            QVERIFY2(l10n::hasCapitals(variant) == cased.contains(variant), qPrintable(variant));
        // Swedish has capitals, but it is not a variant, and names outside the variant list give
        // false.
        QVERIFY(!l10n::hasCapitals(QStringLiteral("sv")));
    }

    void listsTheVariantsInTheLanguageListOrder()
    {
        const QStringList &names = variantNames();
        // One more variant than language codes, because zh and zh_SG share the language zh. Adding
        // a variant means changing one or both counts.
        QCOMPARE(names.size(), 27);
        QCOMPARE(names.first(), QStringLiteral("en"));
        QCOMPARE(names.indexOf(QStringLiteral("zh_SG")), names.indexOf(QStringLiteral("zh")) + 1);
        QCOMPARE(supportedLanguageCodes().size(), 26);
        QCOMPARE(nativeLanguageName(QStringLiteral("zh_SG")), QStringLiteral("简体中文(新加坡)"));
        QCOMPARE(nativeLanguageName(QStringLiteral("zh")), QStringLiteral("繁體中文"));
        for (const QString &name : names) {
            QVERIFY2(!nativeLanguageName(name).isEmpty(), qPrintable(name));
            // A variant name is itself readable as a tag, so it can be passed back in without
            // changing. zh_SG is the delicate one, since matching by language alone would turn it
            // into "zh".
            QCOMPARE(resolveVariant({name}), name); // every variant resolves to itself
        }
    }
};

} // namespace tst_localeresolution_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_localeresolution_ns::TestLocaleResolution)
#include "tst_localeresolution.moc"
