/*
 * Checks how free-form country text becomes a code, a flag and a display name, first through the
 * static calls of CountryNames, then through the CountryNameTable entries, and last through the
 * process-wide object that QML binds to. Most tests are data-driven: a slot ending in _data fills
 * rows, and the slot of the same name runs once per row. The last two tests switch the variant of
 * the shared AppLocalizations object, so they first set English themselves and put it back at the
 * end.
 */
#include "applocalizations.h"
#include "countrynames.h"
#include "countrynametable.h"
#include "localeresolution.h"
#include "testmain.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <array>

namespace tst_countrynames_ns {

using namespace l10n;

namespace {

// Builds the expected flag independently of CountryNames. 'A' is 0x41, and 0x41 + 0x1F1A5 =
// 0x1F1E6, the first regional indicator, so "US" gives 0x1F1FA 0x1F1F8. The code must be two
// upper-case ASCII letters: a lower-case one would land beyond the 26 indicators, and nothing
// checks the length.
QString flagOf(const char *code)
{
    const char32_t indicators[] = {char32_t(code[0]) + 0x1F1A5, char32_t(code[1]) + 0x1F1A5};
    return QString::fromUcs4(indicators, 2);
}

// The answer expected for text that names no country. 0xFE0F is the variation selector asking for
// emoji presentation, so it belongs to the comparison. The temporary array lives until the end of
// this initialisation, long enough for fromUcs4 to copy from it.
const QString kWhiteFlag = QString::fromUcs4(std::array<char32_t, 2>{0x1F3F3, 0xFE0F}.data(), 2);

} // namespace

// Qt Test finds the tests through the meta-object: private slots run in declaration order on one
// object. A new test must therefore be a private slot, and its data slot must carry the same name
// plus _data.
class TestCountryNames : public QObject
{
    Q_OBJECT
private slots:
    // Column names are matched by string with QFETCH in flags(), so both must change together. The
    // rows cover the ways a country may be written: code, English name or alias, in any letter
    // case.
    void flags_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("flag");
        const QString us = flagOf("US"), gb = flagOf("GB"), tr = flagOf("TR");
        QTest::newRow("lower-case code") << "us" << us;
        QTest::newRow("spaces around") << " US " << us;
        // An ideographic space in front, a no-break space and a tab behind: trimming has to know
        // Unicode white space, not just the ASCII space of the row above.
        QTest::newRow("other white space") << QStringLiteral("\u3000us\u00A0\t") << us;
        QTest::newRow("English name") << "United States" << us;
        QTest::newRow("alias, any case") << "united states of america" << us;
        // Three-letter codes are not understood. The white flag here also shows that the text is
        // not cut to its first two letters, which would have given US.
        QTest::newRow("USA is no key") << "USA" << kWhiteFlag;
        // UK is an alias that leads to GB. Turning its own letters into indicators would give the
        // pair U+K instead of G+B, so aliases must be resolved before the flag is built.
        QTest::newRow("UK") << "UK" << gb;
        QTest::newRow("uk") << "uk" << gb;
        QTest::newRow("Great Britain") << "Great Britain" << gb;
        QTest::newRow("United Kingdom") << "United Kingdom" << gb;
        QTest::newRow("Türkiye") << QStringLiteral("Türkiye") << tr;
        QTest::newRow("türkiye") << QStringLiteral("türkiye") << tr;
        QTest::newRow("Turkey") << "Turkey" << tr;
        QTest::newRow("tr") << "tr" << tr;
        // The input is all lower case with a typographic apostrophe, so matching must change the
        // case of ô as well, not only of ASCII letters.
        QTest::newRow("Côte d’Ivoire") << QStringLiteral("côte d’ivoire") << flagOf("CI");
        // isKnownCode() refuses XK, yet it has a flag. Making flags depend on isKnownCode() would
        // break this row.
        QTest::newRow("XK, outside ISO") << "XK" << flagOf("XK");
        QTest::newRow("auto") << "auto" << kWhiteFlag;
        QTest::newRow("empty") << "" << kWhiteFlag;
        QTest::newRow("made-up country") << "Atlantis" << kWhiteFlag;
        QTest::newRow("digits") << "001" << kWhiteFlag;
        // Two letters are not enough, they must be A to Z: Ä is 0xC4, and adding the offset would
        // give 0x1F269, which is no regional indicator.
        QTest::newRow("letters beyond ASCII") << QStringLiteral("ÄÖ") << kWhiteFlag;
    }

    void flags()
    {
        QFETCH(QString, text);
        QFETCH(QString, flag);
        QCOMPARE(CountryNames::flagEmoji(text), flag);
    }

    // Spells out the code points, because flags() compares with flagOf() and an error shared by
    // both sides would pass there. A and Z are the two ends of the range, 0x1F1E6 and 0x1F1FF.
    void flagsAreRegionalIndicators()
    {
        const QList<uint> points = CountryNames::flagEmoji(u"us").toUcs4();
        QCOMPARE(points, (QList<uint>{0x1F1FA, 0x1F1F8}));
        QCOMPARE(CountryNames::flagEmoji(u"AZ").toUcs4(), (QList<uint>{0x1F1E6, 0x1F1FF}));
        QCOMPARE(kWhiteFlag.toUcs4(), (QList<uint>{0x1F3F3, 0xFE0F}));
    }

    // normalizeCode() turns a code, an English name or an alias into the upper-case code. It has
    // no failure value: unknown text comes back trimmed and upper-cased, so a non-empty result
    // does not prove that a country was found.
    void normalizesCodes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        QTest::newRow("code") << " jp " << "JP";
        QTest::newRow("English name") << "Czechia" << "CZ";
        QTest::newRow("alias") << "Czech Republic" << "CZ";
        QTest::newRow("short name alias") << "hong kong" << "HK";
        QTest::newRow("long name") << "Hong Kong SAR China" << "HK";
        QTest::newRow("UAE") << "uae" << "AE";
        QTest::newRow("Korea") << "Korea" << "KR";
        QTest::newRow("punctuation kept") << "St. Kitts & Nevis" << "KN";
        // " usa " becomes "USA", not "US" and not an empty string. Callers that need a real
        // country have to ask isKnownCode() about the result.
        QTest::newRow("unknown, trimmed and upper-cased") << " usa " << "USA";
        QTest::newRow("auto") << "auto" << "AUTO";
        QTest::newRow("empty") << "" << "";
    }

    void normalizesCodes()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        QCOMPARE(CountryNames::normalizeCode(text), code);
    }

    // Every English display name leads back to its code, so the names the
    // generator upper-cased agree with the upper-casing done here.
    void everyEnglishNameLeadsToItsCode()
    {
        const CountryNameTable *english = CountryNameTable::instance(QStringLiteral("en"));
        QVERIFY(english);
        int known = 0;
        for (const RegionName &region : english->regions()) {
            // The table also holds entries that are not countries by this measure, such as 001,
            // 419 and XK. They are left out here because the promise covers assigned codes only.
            if (!CountryNames::isKnownCode(region.code))
                continue;
            ++known;
            QCOMPARE(CountryNames::normalizeCode(region.name), region.code);
            // Lower-casing first makes the lookup restore the capitals itself, accented ones
            // included, as in türkiye to TÜRKİYE-free TÜRKIYE.
            QCOMPARE(CountryNames::normalizeCode(region.name.toLower()), region.code);
        }
        // Keeps the loop from passing on an empty or shortened table: each assigned code must have
        // been met, and ISO 3166-1 assigns 249.
        QCOMPARE(known, 249);
    }

    // isKnownCode() is a strict test that neither trims nor changes case nor follows aliases: "us"
    // and "UK" fail although normalizeCode() turns them into US and GB. Normalise user text before
    // asking it.
    void knowsTheAssignedIsoCodesOnly()
    {
        for (const char16_t *code : {u"US", u"AQ", u"BV", u"SS", u"SX", u"BQ"})
            QVERIFY2(CountryNames::isKnownCode(code), QString::fromUtf16(code).toUtf8());
        // Looks like a country code but is none: among these are withdrawn codes (AN, YU),
        // user-assigned ones (XK, ZZ, QO), reserved ones (EU, UK) and a numeric area.
        for (const char16_t *code : {u"XK", u"EU", u"UN", u"ZZ", u"AC", u"DG", u"EA", u"IC", u"CQ", u"QO",
                                     u"AN", u"YU", u"UK", u"001", u"us"})
            QVERIFY2(!CountryNames::isKnownCode(code), QString::fromUtf16(code).toUtf8());
    }

    // localizedName() first finds the country in the text, then the table for the tag, and falls
    // back to English when the language has no table. Text that gives no assigned country is
    // returned exactly as it came in.
    void localizedNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("name");
        QTest::newRow("JP in de-DE") << "Japan" << "de-DE" << "Japan";
        QTest::newRow("DE in de_DE") << "Germany" << "de_DE" << "Deutschland";
        QTest::newRow("JP in fr") << "jp" << "fr" << "Japon";
        QTest::newRow("JP in ja") << "JP" << "ja" << QStringLiteral("日本");
        QTest::newRow("JP in xx: English") << "JP" << "xx" << "Japan";
        QTest::newRow("empty tag: English") << "us" << "" << "United States";
        // "Turkey" is the variant name in the English table, so it is understood as input, but the
        // answer is the entry's main name.
        QTest::newRow("TR in en") << "Turkey" << "en" << QStringLiteral("Türkiye");
        QTest::newRow("TR in de") << "tr" << "de" << QStringLiteral("Türkei");
        QTest::newRow("UK in ar") << "UK" << "ar" << QStringLiteral("المملكة المتحدة");
        // The short name wins over the main name "Hong Kong SAR China" where the entry has one,
        // even when the long name was the input, as two rows below.
        QTest::newRow("HK in en: short") << "HK" << "en" << "Hong Kong";
        QTest::newRow("Hong Kong in en") << "Hong Kong" << "en" << "Hong Kong";
        QTest::newRow("long HK name in en") << "Hong Kong SAR China" << "en-GB" << "Hong Kong";
        QTest::newRow("HK in zh-SG") << "hk" << "zh-SG" << QStringLiteral("香港");
        QTest::newRow("MO in zh-SG") << "MO" << "zh-SG" << QStringLiteral("澳门");
        QTest::newRow("MO in zh") << "MO" << "zh" << QStringLiteral("澳門");
        QTest::newRow("MO in de") << "MO" << "de" << "Macau";
        // The fallback is visible here: "Macao" is the English short name, while the German row
        // above gives "Macau".
        QTest::newRow("MO in xx") << "MO" << "xx" << "Macao";
        QTest::newRow("GB keeps its full name") << "GB" << "de" << QStringLiteral("Vereinigtes Königreich");
        // The English table does have a name for XK, Kosovo, but the code is not an assigned one,
        // so the text passes through. The same holds for 001, whose entry "world" must not appear
        // as a country.
        QTest::newRow("XK unchanged") << "XK" << "en" << "XK";
        QTest::newRow("EU unchanged") << "EU" << "de" << "EU";
        // Unlike normalizeCode(), which trims and upper-cases unknown text, this returns the input
        // untouched, spaces and case included.
        QTest::newRow("spaces kept") << " xk " << "en" << " xk ";
        QTest::newRow("001 is no country") << "001" << "en" << "001";
        QTest::newRow("made-up country") << "Atlantis" << "en" << "Atlantis";
        QTest::newRow("empty") << "" << "en" << "";
        QTest::newRow("auto") << "auto" << "zh-SG" << "auto";
    }

    void localizedNames()
    {
        QFETCH(QString, text);
        QFETCH(QString, tag);
        QFETCH(QString, name);
        QCOMPARE(CountryNames::localizedName(text, tag), name);
    }

    // One code, CN, is enough to tell the two Chinese tables apart, since its name differs in one
    // character. A tag that does not point to Simplified gets Traditional.
    void chineseTagsChooseTheScript_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("name");
        const QString traditional = QStringLiteral("中國"), simplified = QStringLiteral("中国");
        // Near misses matter here: SGX must not match by its first letters SG, and in zh-Latn-SG
        // the script is given and is not Hans, so the country SG does not count.
        for (const char *tag : {"zh", "zh-TW", "zh-HK", "zh-Hant-TW", "zh_Hant", "ZH", "zh-SGX", "zh-Latn-SG"})
            QTest::newRow(tag) << tag << traditional;
        // An explicit Hans outweighs the country, so zh-Hans-TW is Simplified although zh-TW is
        // not. CN, SG and MY count when no script is given, and a trailing extension changes
        // nothing.
        for (const char *tag : {"zh-SG", "zh_CN", "zh-MY", "zh-Hans", "zh-Hans-TW", "zh_hans_hk", " ZH-cn ",
                                "zh-CN-u-nu-hanidec"})
            QTest::newRow(tag) << tag << simplified;
    }

    void chineseTagsChooseTheScript()
    {
        QFETCH(QString, tag);
        QFETCH(QString, name);
        QCOMPARE(CountryNames::localizedName(QStringLiteral("CN"), tag), name);
    }

    // The language is what precedes the first hyphen or underscore, trimmed and lower-cased. It
    // has no fixed width: "fil_PH" gives "fil", and cutting after two letters would break it.
    void languageOfTags_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("language");
        QTest::newRow("script and country") << "zh_Hant_TW" << "zh";
        QTest::newRow("upper case") << "EN" << "en";
        QTest::newRow("spaces") << " pt-BR " << "pt";
        QTest::newRow("three letters") << "fil_PH" << "fil";
        QTest::newRow("empty") << "" << "";
    }

    void languageOfTags()
    {
        QFETCH(QString, tag);
        QFETCH(QString, language);
        QCOMPARE(CountryNames::languageOf(tag), language);
    }

    // nameOf() is the raw lookup beneath the display names: it ignores letter case but does not
    // trim, resolves no names and returns null for a code it lacks. It also answers for areas and
    // XK, which localizedName() leaves unchanged.
    void tableEntries()
    {
        const CountryNameTable *en = CountryNameTable::instance(QStringLiteral("en"));
        const CountryNameTable *de = CountryNameTable::instance(QStringLiteral("de"));
        const CountryNameTable *traditional = CountryNameTable::instance(QStringLiteral("zh"));
        const CountryNameTable *simplified = CountryNameTable::instance(QStringLiteral("zh_SG"));
        QVERIFY(en && de && traditional && simplified);

        const RegionName *hk = en->nameOf(u"hk");
        QVERIFY(hk);
        QCOMPARE(hk->code, QStringLiteral("HK"));
        QCOMPARE(hk->name, QStringLiteral("Hong Kong SAR China"));
        // The short and variant names are optional: nullopt means the table gives none, which is
        // different from an empty string.
        QCOMPARE(hk->shortName, std::optional<QString>(QStringLiteral("Hong Kong")));
        QCOMPARE(en->nameOf(u"US")->variantName, std::nullopt);
        QCOMPARE(en->nameOf(u"tr")->variantName, std::optional<QString>(QStringLiteral("Turkey")));

        QCOMPARE(en->nameOf(u"001")->name, QStringLiteral("world"));
        QCOMPARE(de->nameOf(u"001")->name, QStringLiteral("Welt"));
        QCOMPARE(simplified->nameOf(u"150")->name, QStringLiteral("欧洲"));
        QCOMPARE(traditional->nameOf(u"150")->name, QStringLiteral("歐洲"));
        QCOMPARE(en->nameOf(u"419")->name, QStringLiteral("Latin America"));
        QCOMPARE(en->nameOf(u"xk")->name, QStringLiteral("Kosovo"));

        QVERIFY(!en->nameOf(u"QQ"));
        // The leading space alone makes this fail, since "hk" is found above. Trimming is up to
        // the caller.
        QVERIFY(!en->nameOf(u" HK"));
        QVERIFY(!en->nameOf(u""));
    }

    // Each variant's table is read once, holds every country and area the
    // client names, and short names for Hong Kong and Macao.
    void everyVariantHasItsTable()
    {
        const CountryNameTable *english = CountryNameTable::instance(QStringLiteral("en"));
        for (const QString &variant : variantNames()) {
            const CountryNameTable *table = CountryNameTable::instance(variant);
            QVERIFY2(table, qPrintable(variant));
            // Comparing pointers, not contents: a second request must return the same object
            // rather than read the table again.
            QCOMPARE(CountryNameTable::instance(variant), table);
            QCOMPARE(table->variantName(), variant);
            // The English table serves as the list of required entries, so a code added there must
            // be added to the table of each variant.
            for (const RegionName &region : english->regions()) {
                const RegionName *own = table->nameOf(region.code);
                QVERIFY2(own && !own->name.isEmpty(), qPrintable(variant + u' ' + region.code));
                QCOMPARE(own->code, region.code);
            }
            // value_or() makes a missing short name and an empty one fail alike.
            for (const char16_t *code : {u"HK", u"MO"})
                QVERIFY2(table->nameOf(code)->shortName.value_or(QString()).size() > 0,
                         qPrintable(variant + u' ' + QString::fromUtf16(code)));
            if (variant != u"en") // in its own language, not a copy of English
                QVERIFY2(table->nameOf(u"001")->name != u"world", qPrintable(variant));
        }
        // instance() takes exact variant names, not locale tags. "zh_Hans" is a valid tag but no
        // variant, so it gives null instead of falling back to "zh".
        QVERIFY(!CountryNameTable::instance(QStringLiteral("xx")));
        QVERIFY(!CountryNameTable::instance(QStringLiteral("zh_Hans")));
    }

    // A line holds code, name, short name and variant name, split by tabs, and the last two may be
    // missing or empty. Four lines are good (hk, CD, 001, ZZ). Three are reported and skipped: one
    // without a name, one without a code, one with five fields. The comment and the blank line
    // count as neither.
    void readsTheTableFormat()
    {
        QStringList problems;
        const auto table = CountryNameTable::fromText(QStringLiteral("en"),
                                                      "# comment\n"
                                                      "hk\tHong Kong SAR China\tHong Kong\r\n"
                                                      "\n"
                                                      "CD\tCongo - Kinshasa\t\tCongo (DRC)\n"
                                                      "001\tworld\t\t\n"
                                                      "no name\n"
                                                      "\tnameless code\n"
                                                      "AA\ta\tb\tc\td\n"
                                                      "ZZ\tUnknown Region",
                                                      &problems);
        QCOMPARE(table->regions().size(), 4);
        QCOMPARE(problems.size(), 3);
        // The hk line ends in \r\n, so an exact match shows that the carriage return did not stay
        // on the last field. The code was written in lower case and is found in upper case.
        QCOMPARE(table->nameOf(u"HK")->shortName, std::optional<QString>(QStringLiteral("Hong Kong")));
        // Two tabs in a row leave the short name empty, which must read as nullopt while the
        // variant name keeps its own column.
        QCOMPARE(table->nameOf(u"cd")->shortName, std::nullopt);
        QCOMPARE(table->nameOf(u"CD")->variantName, std::optional<QString>(QStringLiteral("Congo (DRC)")));
        QCOMPARE(table->nameOf(u"001")->name, QStringLiteral("world"));
        QCOMPARE(table->nameOf(u"001")->variantName, std::nullopt);
        QCOMPARE(table->nameOf(u"ZZ")->name, QStringLiteral("Unknown Region"));
    }

    void followsTheInterfaceLanguage()
    {
        AppLocalizations *l10n = AppLocalizations::instance();
        CountryNames *names = CountryNames::instance();
        QVERIFY(l10n->setVariant(QStringLiteral("en")));
        QCOMPARE(names->localeTag(), QStringLiteral("en"));
        QCOMPARE(names->name(QStringLiteral("hk")), QStringLiteral("Hong Kong"));

        // The spy starts after English is set, so a change made by that first call is not counted.
        // The size is read right after setVariant() with no event loop between, so the signal has
        // to arrive synchronously.
        QSignalSpy changed(names, &CountryNames::localeTagChanged);
        QVERIFY(l10n->setVariant(QStringLiteral("zh_SG")));
        QCOMPARE(changed.size(), 1);
        // Variants are written with an underscore, the tag handed out with a hyphen.
        QCOMPARE(names->localeTag(), QStringLiteral("zh-SG"));
        QCOMPARE(names->name(QStringLiteral("CN")), QStringLiteral("中国"));
        QVERIFY(l10n->setVariant(QStringLiteral("zh")));
        QCOMPARE(names->name(QStringLiteral("CN")), QStringLiteral("中國"));
        QCOMPARE(names->name(QStringLiteral("CN"), QStringLiteral("th")), QStringLiteral("จีน"));
        QCOMPARE(names->flag(QStringLiteral("Great Britain")), flagOf("GB"));
        QCOMPARE(names->code(QStringLiteral("UK")), QStringLiteral("GB"));
        // Still two, one for each variant switch: asking for a Thai name by explicit tag does not
        // alter the current language.
        QCOMPARE(changed.size(), 2);
        QVERIFY(l10n->setVariant(QStringLiteral("en")));
    }

    // QML has the process-wide object, and a binding that passes localeTag
    // follows the interface language.
    void qmlSeesTheProcessWideInstance()
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        // The label passes localeTag as an argument because a binding re-evaluates when a property
        // it reads signals a change. A change hidden inside name() would go unnoticed, leaving the
        // label in the old language.
        component.setData("import QtQml\nimport Lumvaren.L10n\n"
                          "QtObject {\n"
                          "    property QtObject names: CountryNames\n"
                          "    property string zone: \"de\"\n"
                          "    property string label: CountryNames.flag(zone) + \" \"\n"
                          "                           + CountryNames.name(zone, CountryNames.localeTag)\n"
                          "}\n",
                          QUrl::fromLocalFile(QStringLiteral("/names.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // The object is owned here and declared after the engine, so it is destroyed before it.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY(object);
        QCOMPARE(object->property("names").value<QObject *>(), CountryNames::instance());

        AppLocalizations *l10n = AppLocalizations::instance();
        QVERIFY(l10n->setVariant(QStringLiteral("en")));
        const QString germany = flagOf("DE") + u' ';
        QCOMPARE(object->property("label").toString(), germany + QStringLiteral("Germany"));
        QVERIFY(l10n->setVariant(QStringLiteral("de")));
        QCOMPARE(object->property("label").toString(), germany + QStringLiteral("Deutschland"));
        QVERIFY(l10n->setVariant(QStringLiteral("zh_SG")));
        QCOMPARE(object->property("label").toString(), germany + QStringLiteral("德国"));
        // The binding depends on zone as well as on the language, and zone may hold an English
        // name instead of a code.
        object->setProperty("zone", QStringLiteral("Hong Kong"));
        QCOMPARE(object->property("label").toString(), flagOf("HK") + QStringLiteral(" 香港"));
        QVERIFY(l10n->setVariant(QStringLiteral("en")));
    }
};

} // namespace tst_countrynames_ns

// Q_OBJECT stands in a .cpp file, so the moc output has to be included below, after the class is
// complete.
LUMVAREN_TEST_GUILESS_MAIN(tst_countrynames_ns::TestCountryNames)
#include "tst_countrynames.moc"
