/*
 * Checks the catalogue validator by handing it message declarations and language files as JSON,
 * then comparing the reported errors with expected wording. Most tests build small files in memory
 * from one shared set of declarations. Two others read the project's own catalogue directory, one
 * as a whole and one with a single text swapped in. The table-driven tests come in pairs: Qt Test
 * calls the slot ending in _data first, then runs its partner once per row. Much of the error
 * wording is compared literally, so a change to a message in the validator has to be matched here.
 */
#include "cataloguevalidator.h"
#include "testmain.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QTest>

namespace tst_cataloguevalidator_ns {

using namespace l10n;

namespace {

// A small set of declarations with one message of each rule.
const QByteArray kDeclarations = R"({
  "demo": {
    "hello": {},
    "greet": {"params": {"name": "text"}},
    "items": {"plural": {"ar": ["zero", "one", "two", "few", "many", "other"], "*": ["one", "other"]}},
    "brand": {"fixed": {"ja": "ルムヴァレン"}},
    "iban": {"keepEnglish": []},
    "link": {"keepEnglish": ["zh"]},
    "shortHello": {"sameAs": {"key": "hello", "except": ["bn"]}},
    "contact": {"params": {"mail": "text"}, "endsWith": {"*": ": {mail}", "ja": "：{mail}"}},
    "andWord": {"trimmed": true},
    "code": {"contains": {"*": ["24-48"], "fa": ["۲۴-۴۸"]}},
    "lines": {"lineCount": 2},
    "pay": {"keepEnglish": ["zh", "zh_SG"], "fixed": {"zh": "支付寶", "zh_SG": "支付宝"}},
    "expires": {"params": {"date": "text"}},
    "servers": {"plural": true},
    "unitWord": {"plural": true, "unit": true},
    "tooShort": {"params": {"minLength": "int"}, "unusedParams": ["minLength"]}
  }
})";

// English text for all 16 declared messages. A message added to kDeclarations must be added here
// and to kGerman as well, or the sound-variant test fails. The total of 16 written out in
// describesOneVariant must change with it.
const QByteArray kEnglish = R"({
  "hello": "Hello", "greet": "Hi {name}", "items": {"one": "item", "other": "{count} items"},
  "brand": "Lumvaren", "iban": "IBAN", "link": "Link copied!", "shortHello": "Hello",
  "contact": "Write to: {mail}", "andWord": "and", "code": "within 24-48 hours", "lines": "a\nb",
  "pay": "Alipay", "expires": "Expires on {date}", "servers": {"one": "1 server", "other": "{count} servers"},
  "unitWord": {"one": "day", "other": "days"}, "tooShort": "At least 8 characters"
})";

// German holding every message.
const QByteArray kGerman = R"({
  "hello": "Hallo", "greet": "Hi {name}", "items": {"one": "Ding", "other": "{count} Dinge"},
  "brand": "Lumvaren", "iban": "IBAN", "link": "Link copied!", "shortHello": "Hallo",
  "contact": "Schreiben an: {mail}", "andWord": "und", "code": "in 24-48 Stunden", "lines": "a\nb",
  "pay": "Alipay", "expires": "Läuft am {date} ab", "servers": {"one": "1 Server", "other": "{count} Server"},
  "unitWord": {"one": "Tag", "other": "Tage"}, "tooShort": "Mindestens 8 Zeichen"
})";

} // namespace

// Each private slot is a test or the data table of one, found by Qt Test through the meta-object.
// Q_OBJECT in a source file is why the generated moc file is included at the very end, after the
// class is defined.
class TestCatalogueValidator : public QObject
{
    Q_OBJECT
private slots:
    // The one test that passes or fails on the shipped texts as they stand, so an edit to a
    // translation alone can break it.
    void theCatalogueIsValid()
    {
        // The directory macro must expand to a plain string literal: QStringLiteral needs one, and
        // a later test joins it with "/" at compile time.
        const ValidationReport report = validateCatalogueDir(QStringLiteral(LUMVAREN_L10N_CATALOGUE_DIR));
        // Every variant holds every message: a missing one would show in English.
        QVERIFY2(report.ok(), qPrintable(summarizeVariants(report) + (report.errors + report.missing).join(u'\n')));
    }

    // The baseline for the failure tests: the shared declarations and both full texts must give no
    // error, so that an error elsewhere comes from the change made there.
    void acceptsASoundVariant()
    {
        // Just English and German are passed, although the declarations also name ja, zh, fa and
        // others. A variant that is not handed in does not count as missing its messages.
        const ValidationReport report = validateCatalogue(kDeclarations, {{"en", kEnglish}, {"de", kGerman}});
        QVERIFY2(report.ok(), qPrintable(report.errors.join(u'\n')));
        QVERIFY(report.missing.isEmpty());
    }

    // A variant that lacks a message would show it in English: that fails
    // the report, and the message is listed for the translator.
    void failsOnAMessageAVariantLacks()
    {
        QByteArray german = kGerman;
        // The search text must match the literal in kGerman to the last blank, or nothing is
        // removed and the test fails. The opening quote keeps it from matching inside
        // "shortHello".
        german.replace(R"("hello": "Hallo", )", "");
        const ValidationReport report = validateCatalogue(kDeclarations, {{"en", kEnglish}, {"de", german}});
        QVERIFY(!report.ok());
        // The gap fails ok() but is no entry in errors. This also shows that "shortHello", which
        // must read as "hello" does, raises no error when "hello" is absent.
        QCOMPARE(report.errors, QStringList());
        QCOMPARE(report.missingOf(QStringLiteral("de")), QStringList{QStringLiteral("hello")});
    }

    // A declaration names only forms the language can show: its CLDR forms
    // for whole numbers, and the exact zero, one and two.
    void failsOnADeclaredFormTheLanguageLacks_data()
    {
        // The value of the "plural" rule as raw JSON, pasted into the declarations by the test. An
        // empty error means the rule must be accepted.
        QTest::addColumn<QByteArray>("forms");
        QTest::addColumn<QString>("error");
        // Indonesian has the single CLDR form "other", so "many" could never be shown. No
        // Indonesian file is passed in, yet the error is for id: declarations are checked against
        // the known variants, not just the supplied ones.
        QTest::newRow("many for Indonesian") << QByteArray(R"({"id": ["many", "other"], "*": ["other"]})")
                                             << "messages.json: \"unitWord\" declares {many} for id";
        // "one" is no CLDR form of Indonesian either, but it is accepted because it can stand for
        // the exact number 1.
        QTest::newRow("exact one for Indonesian") << QByteArray(R"({"id": ["one", "other"], "*": ["other"]})") << QString();
        // The "*" entry applies to each variant without its own entry, so the fault can be
        // reported for several. The test looks at the first error, which is the one for English.
        QTest::newRow("few for every language") << QByteArray(R"({"*": ["few", "other"]})")
                                                << "messages.json: \"unitWord\" declares {few} for en";
        QTest::newRow("other for Russian") << QByteArray(R"({"ru": ["one", "few", "many", "other"], "*": ["other"]})")
                                           << QString();
    }
    void failsOnADeclaredFormTheLanguageLacks()
    {
        QFETCH(QByteArray, forms);
        QFETCH(QString, error);
        // The closing braces end the rule object, the group and the document, in that order. The
        // forms must therefore be one complete JSON value.
        const QByteArray declarations = R"({"g": {"unitWord": {"unit": true, "plural": )" + forms + "}}}";
        const ValidationReport report = validateCatalogue(declarations, {{"en", R"({"unitWord": {"other": "days"}})"}});
        // The English text here has just an "other" form, whatever the row declares. Errors about
        // that text begin with "en:" and are filtered out, which leaves those about the
        // declarations.
        const QStringList declErrors = report.errors.filter(QStringLiteral("messages.json"));
        if (error.isEmpty())
            QCOMPARE(declErrors, QStringList());
        else
            QVERIFY2(declErrors.size() >= 1 && declErrors.first().startsWith(error), qPrintable(declErrors.join(u'\n')));
    }

    void findsWhatIsWrong_data()
    {
        // Each row is one variant file holding little more than the faulty message. The messages
        // it leaves out are mostly listed as missing rather than as errors, so they do not get in
        // the way. The error column holds just the beginning of the expected line.
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown key") << "de" << QByteArray(R"({"helo": "Hallo"})") << "de: \"helo\" is not a declared";
        QTest::newRow("placeholder renamed") << "de" << QByteArray(R"({"greet": "Hallo {nom}"})")
                                             << "de: \"greet\" uses {nom}, but its parameters are {name}";
        QTest::newRow("placeholder dropped") << "de" << QByteArray(R"({"greet": "Hallo"})")
                                             << "de: \"greet\" drops {name}";
        // The brace opens but never closes, so the error quotes from the brace to the end of the
        // text: "{date ab".
        QTest::newRow("placeholder left open") << "de" << QByteArray("{\"expires\": \"Läuft am {date ab\"}")
                                               << "de: \"expires\" has a broken placeholder: a stray brace in \"{date ab\"";
        // {name} itself is well formed here. The second closing brace is the stray one.
        QTest::newRow("stray closing brace") << "de" << QByteArray("{\"greet\": \"Hallo {name}}\"}")
                                             << "de: \"greet\" has a broken placeholder";
        QTest::newRow("count left open in a form")
            << "de" << QByteArray("{\"servers\": {\"one\": \"1 Server\", \"other\": \"{count Server\"}}")
            << "de: \"servers\" form other has a broken placeholder: a stray brace in \"{count Server\"";
        // "minLength" is a declared parameter, but it is also listed under unusedParams. A text
        // that shows it is refused, while the same text with a written 8 is accepted in kGerman.
        QTest::newRow("unused parameter shown") << "de" << QByteArray(R"({"tooShort": "Mindestens {minLength} Zeichen"})")
                                                << "de: \"tooShort\" uses {minLength}, which the key's texts leave out";
        // A parsed JSON object keeps one value per key, so a repeat can be noticed only while the
        // file is being read. The row guards against a change that parses first and checks
        // afterwards.
        QTest::newRow("key written twice") << "de" << QByteArray(R"({"hello": "Hallo", "greet": "Hi {name}", "hello": "Servus"})")
                                           << "de: \"hello\" is written twice";
        QTest::newRow("form written twice")
            << "de" << QByteArray(R"({"items": {"one": "Ding", "other": "{count} Dinge", "one": "Sache"}})")
            << "de: \"items\" has the form \"one\" twice";
        // Russian uses "one" for numbers such as 1, 21 and 31. With the 1 spelled out, 21 servers
        // would read as "1 сервер", so the form must show {count}.
        QTest::newRow("Russian one without the count")
            << "ru" << QByteArray(R"({"servers": {"one": "1 сервер", "few": "{count} сервера", "many": "{count} серверов", "other": "{count} сервера"}})")
            << "ru: \"servers\" form one lacks {count}, but the language shows it for 1, 21, 31 and more";
        QTest::newRow("text given as plural") << "de" << QByteArray(R"({"hello": {"other": "Hallo"}})")
                                              << "de: \"hello\" must be a text";
        QTest::newRow("plural given as text") << "de" << QByteArray(R"({"items": "Dinge"})")
                                              << "de: \"items\" must be an object of plural forms";
        // The allowed set is the language's CLDR forms, "one" and "other" for German, joined with
        // the exact zero, one and two. The error lists it in alphabetical order.
        QTest::newRow("form the language lacks") << "de"
                                                 << QByteArray(R"({"items": {"one": "Ding", "few": "x", "other": "{count} Dinge"}})")
                                                 << "de: \"items\" has the form {few}, which the language never shows (it takes {one, other, two, zero})";
        // "servers" declares "plural": true and so names no forms, which leaves the language
        // itself as the measure. Japanese has "other" alone in CLDR; the rest of the listed set
        // are the exact numbers.
        QTest::newRow("form the language lacks, undeclared")
            << "ja" << QByteArray(R"({"brand": "ルムヴァレン", "servers": {"many": "{count} 台", "other": "{count} 台"}})")
            << "ja: \"servers\" has the form {many}, which the language never shows (it takes {one, other, two, zero})";
        // The declaration asks for all six forms in Arabic and for one and other elsewhere. The
        // same two forms would be complete in German.
        QTest::newRow("Arabic lacking forms") << "ar" << QByteArray(R"({"items": {"one": "x", "other": "{count} y"}})")
                                              << "ar: \"items\" has the plural forms {one, other}; the language gives";
        QTest::newRow("no other form") << "de" << QByteArray(R"({"items": {"one": "Ding"}})")
                                       << "de: \"items\" has no \"other\" form";
        QTest::newRow("bad form name") << "de" << QByteArray(R"({"items": {"one": "x", "lots": "y", "other": "z"}})")
                                       << "de: \"items\" has a bad plural form \"lots\"";
        QTest::newRow("foreign placeholder in a form") << "de"
                                                       << QByteArray(R"({"items": {"one": "x", "other": "{n} y"}})")
                                                       << "de: \"items\" form other uses {n}";
        QTest::newRow("fixed text differs") << "ja" << QByteArray(R"({"brand": "Lumvaren"})")
                                            << "ja: \"brand\" is \"Lumvaren\" but must be \"ルムヴァレン\"";
        // A message with a fixed text for this variant is an error when absent, not just an entry
        // in the missing list.
        QTest::newRow("fixed text missing") << "ja" << QByteArray("{}") << "ja: \"brand\" is missing its fixed text";
        // The list under "keepEnglish" names the exceptions. It is empty for "iban", so German has
        // to keep "IBAN" too.
        QTest::newRow("English text translated") << "de" << QByteArray(R"({"iban": "Iban"})")
                                                 << "de: \"iban\" must keep the English text \"IBAN\"";
        // "link" excepts zh alone, so French must still show the English text.
        QTest::newRow("kept text translated") << "fr" << QByteArray(R"({"link": "Lien copié !"})")
                                              << "fr: \"link\" must keep the English text";
        QTest::newRow("same-as pair differs") << "de" << QByteArray(R"({"hello": "Hallo", "shortHello": "Hi"})")
                                              << "de: \"shortHello\" must read as \"hello\" does";
        QTest::newRow("address not last") << "de" << QByteArray(R"({"contact": "{mail} schreiben"})")
                                          << "de: \"contact\" must end with \": {mail}\"";
        // The text meets the "*" ending, which has an ASCII colon, and still fails. A variant's
        // own entry replaces the "*" entry instead of adding to it.
        QTest::newRow("per-language ending") << "ja" << QByteArray(R"({"brand": "ルムヴァレン", "contact": "連絡先: {mail}"})")
                                             << "ja: \"contact\" must end with \"：{mail}\"";
        QTest::newRow("blank around a fragment") << "de" << QByteArray(R"({"andWord": " und"})")
                                                 << "de: \"andWord\" must not begin or end with a blank";
        // "24-48" would satisfy the "*" entry. The Persian entry takes its place and asks for
        // Persian digits.
        QTest::newRow("figure lost") << "fa" << QByteArray(R"({"code": "24-48"})") << "fa: \"code\" must contain \"۲۴-۴۸\"";
        QTest::newRow("line lost") << "de" << QByteArray(R"({"lines": "a b"})") << "de: \"lines\" must have 2 lines";
        // The file stops after the colon. A file that cannot be read as JSON gives one general
        // error for the variant, with no message key in it.
        QTest::newRow("undecodable") << "de" << QByteArray(R"({"hello": )") << "de: undecodable";
        // Nine objects nested in one another go past the depth the validator accepts, and are
        // reported in the same way as broken JSON.
        QTest::newRow("too deep") << "de" << QByteArray(R"({"a":{"b":{"c":{"d":{"e":{"f":{"g":{"h":{"i":1}}}}}}}}})")
                                  << "de: undecodable";
    }
    void findsWhatIsWrong()
    {
        QFETCH(QString, variant);
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        const ValidationReport report = validateCatalogue(kDeclarations, {{"en", kEnglish}, {variant, json}});
        // One match among the errors is enough, because a faulty file may break several rules at
        // once. Ja rows without "brand", for example, also lack a fixed text.
        const bool found = std::any_of(report.errors.cbegin(), report.errors.cend(),
                                       [&](const QString &e) { return e.startsWith(error); });
        QVERIFY2(found, qPrintable(QStringLiteral("expected \"%1\" among:\n%2").arg(error, report.errors.join(u'\n'))));
    }

    // Simplified Chinese shows the Traditional text of what it does not hold
    // itself, so that text must meet the Simplified variant's rules too.
    void simplifiedChineseIsCheckedOnWhatItInherits()
    {
        // zh_SG is empty, so it shows the zh text. "支付寶" is right for zh and wrong for zh_SG, and
        // the single error must name zh_SG, where the reader would see it.
        const ValidationReport report = validateCatalogue(
            kDeclarations, {{"en", kEnglish},
                            {"zh", R"({"pay": "支付寶"})"}, {"zh_SG", "{}"}});
        QCOMPARE(report.errors, QStringList{QStringLiteral("zh_SG: \"pay\" is \"支付寶\" but must be \"支付宝\"")});

        // With its own text zh_SG no longer inherits. The check is on errors and not on ok(),
        // since both Chinese files lack most messages.
        const ValidationReport sound = validateCatalogue(
            kDeclarations, {{"en", kEnglish}, {"zh", R"({"pay": "支付寶"})"}, {"zh_SG", R"({"pay": "支付宝"})"}});
        QVERIFY2(sound.errors.isEmpty(), qPrintable(sound.errors.join(u'\n')));
    }

    // The rules of the real declarations, on variant texts they must accept
    // or refuse.
    void judgesVariantTextsByTheRealDeclarations_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text"); // a JSON object for plural forms
        QTest::addColumn<QString>("error"); // empty: accepted
        // A text the real rules accept. The next rows use it once as it is and once with a single
        // word replaced, so the second can fail only because of that word.
        const QString commission = QStringLiteral(
            "推薦的用戶完成購買後，您的佣金會立即計入錢包。\n\n在該筆購買無法再退款之前，佣金處於結算中：\n"
            "• Apple Pay（應用內購買）—— 99 天\n• 信用卡或簽帳金融卡 —— 125 天\n• 支付寶或微信支付 —— 30 天\n\n"
            "只有可用餘額可以提現到銀行或用於購買會員，提現需至少 500 澳幣可用餘額。");
        QTest::newRow("French word order of the CDN")
            << "fr" << "networkRestrictedCloudflare"
            << "Réseau restreint. Le CDN Cloudflare est bloqué dans votre région. Pour obtenir de l'aide, "
               "contactez : {supportEmail}"
            << "";
        QTest::newRow("commission in Traditional Chinese") << "zh" << "commissionCreditHint" << commission << "";
        QTest::newRow("commission in AUD in Traditional Chinese")
            << "zh" << "commissionCreditHint"
            << QString(commission).replace(QStringLiteral("澳幣"), QStringLiteral("AUD"))
            << "zh: \"commissionCreditHint\" must contain \"澳幣\"";
        // The figures 99, 30 and 500 are all there; 120 stands where 125 is required. The rule
        // looks for the digits and does not depend on the language around them.
        QTest::newRow("commission with another figure")
            << "de" << "commissionCreditHint"
            << "a\n\nb\n• Apple Pay – 99 Tage\n• Karte – 120 Tage\n• Alipay oder WeChat Pay – 30 Tage\n\n500 AUD"
            << "de: \"commissionCreditHint\" must contain \"125\"";
        // The codes are correct but written in ASCII digits, while the rule for Persian asks for
        // "۰۰۴".
        QTest::newRow("Persian bank codes in ASCII digits")
            << "fa" << "hongKongCommonBankCodes" << "کدهای رایج: 004 (HSBC)، 024، 012، 016، 040"
            << "fa: \"hongKongCommonBankCodes\" must contain \"۰۰۴\"";
        // Plural forms are a set: their order in the file does not matter.
        QTest::newRow("fixed forms in another order")
            << "ru" << "daysUnit" << R"({"other": "дней", "many": "дней", "few": "дня", "one": "день"})" << "";
        QTest::newRow("minimum length left out") << "de" << "passwordTooShort" << "Das Passwort ist zu kurz"
                                                 << "de: \"passwordTooShort\" must contain \"8\"";
        // English is held to its parameters like every variant.
        QTest::newRow("English date dropped") << "en" << "expiresOn" << "Expires on" << "en: \"expiresOn\" drops {date}";
        // Long text is shortened in the error: 16 characters of "{count log entries" are shown,
        // then an ellipsis. The 13 characters of "{count Server" in the earlier table are quoted
        // whole.
        QTest::newRow("English count left open")
            << "en" << "logEntries" << "{count log entries"
            << "en: \"logEntries\" has a broken placeholder: a stray brace in \"{count log entri…\"";
        // A "zero" form takes 0 out of the other forms but does not help "one", which still has to
        // serve 21 and 31.
        QTest::newRow("Russian one spelling out 1")
            << "ru" << "serversAvailable"
            << R"({"zero": "Нет серверов", "one": "1 сервер доступен", "few": "{count} сервера доступны",
                  "many": "{count} серверов доступно", "other": "{count} сервера доступно"})"
            << "ru: \"serversAvailable\" form one lacks {count}, but the language shows it for 1, 21, 31 and more";
        QTest::newRow("Russian one with the count")
            << "ru" << "serversAvailable"
            << R"({"zero": "Нет серверов", "one": "{count} сервер доступен", "few": "{count} сервера доступны",
                  "many": "{count} серверов доступно", "other": "{count} сервера доступно"})"
            << "";
    }
    void judgesVariantTextsByTheRealDeclarations()
    {
        QFETCH(QString, variant);
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, error);
        // A file that cannot be opened gives empty bytes. For the variant's own file the JSON
        // parser then throws, so the row cannot pass unnoticed.
        auto read = [](const QString &name) {
            QFile f(QStringLiteral(LUMVAREN_L10N_CATALOGUE_DIR "/") + name);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        // The variant as it is, with the text added.
        using Json = nlohmann::ordered_json;
        // The rest of the shipped file stays in place, so the new text is judged beside its real
        // neighbours. Rules that compare two messages need that.
        Json doc = Json::parse(read(variant + QStringLiteral(".json")).toStdString());
        const std::string value = text.toStdString();
        // A plural object is told from a text by its first two characters, a brace and a quote.
        // The brace alone would not do: "{count log entries" is a text that begins with one.
        doc[key.toStdString()] = text.startsWith(QLatin1String("{\"")) ? Json::parse(value) : Json(value);
        // The order matters when the variant is "en". Both entries then have the same key, and the
        // later one, with the changed text, replaces the file as read.
        const QMap<QString, QByteArray> files{{"en", read(QStringLiteral("en.json"))},
                                              {variant, QByteArray::fromStdString(doc.dump())}};
        const ValidationReport report = validateCatalogue(read(QStringLiteral("messages.json")), files);
        // An accepted row needs ok(), so the shipped English and variant files must be complete
        // and valid as well. A refused row needs the exact error line, not just its beginning.
        if (error.isEmpty())
            QVERIFY2(report.ok(), qPrintable(report.errors.join(u'\n')));
        else
            QVERIFY2(report.errors.contains(error), qPrintable(report.errors.join(u'\n')));
    }

    // A form without {count} is sound only where the language picks it for a
    // single number, after the exact 0, 1 and 2 of the zero, one and two forms.
    void pluralFormsShowTheCountWhereNeeded_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QByteArray>("forms");
        QTest::addColumn<QString>("error"); // empty: accepted
        QTest::newRow("en one is 1 alone") << "en" << QByteArray(R"({"one": "1 server", "other": "{count} servers"})") << "";
        // "zero" and "two" are no CLDR forms of English. They are taken for exactly 0 and 2, so
        // none of these three forms can be shown for a second number.
        QTest::newRow("en zero and two are exact") << "en"
                                                   << QByteArray(R"({"zero": "none", "two": "a pair", "one": "one", "other": "{count}"})")
                                                   << "";
        QTest::newRow("en other without count") << "en" << QByteArray(R"({"one": "{count} server", "other": "servers"})")
                                                << "form other lacks {count}, but the language shows it for 0, 2, 3 and more";
        QTest::newRow("ru one covers 21") << "ru" << QByteArray(R"({"one": "один", "few": "{count}", "many": "{count}", "other": "{count}"})")
                                          << "form one lacks {count}, but the language shows it for 1, 21, 31 and more";
        QTest::newRow("ru few") << "ru" << QByteArray(R"({"one": "{count}", "few": "несколько", "many": "{count}", "other": "{count}"})")
                                << "form few lacks {count}, but the language shows it for 2, 3, 4 and more";
        // French puts 0 and 1 in the same form, so "1 serveur" would also be shown for 0.
        QTest::newRow("fr one covers 0 without a zero form") << "fr" << QByteArray(R"({"one": "1 serveur", "other": "{count} serveurs"})")
                                                             << "form one lacks {count}, but the language shows it for 0, 1 and more";
        // The "zero" form takes the 0 away, which leaves 1 as the single number for "one". The
        // same French text that failed in the row before is now sound.
        QTest::newRow("fr one is 1 alone beside a zero form")
            << "fr" << QByteArray(R"({"zero": "aucun", "one": "1 serveur", "other": "{count} serveurs"})") << "";
        // Portuguese uses "many" for whole millions. Numbers that large have to be tried, or the
        // form would seem never to be shown.
        QTest::newRow("pt many covers the millions")
            << "pt" << QByteArray(R"({"one": "{count}", "many": "milhões", "other": "{count}"})")
            << "form many lacks {count}, but the language shows it for 1000000, 2000000, 3000000 and more";
        // In Filipino "one" covers many numbers besides 1, among them 0 and 2, so the name of a
        // form says little about its range.
        QTest::newRow("fil one covers most numbers") << "fil" << QByteArray(R"({"one": "1 server", "other": "{count} server"})")
                                                     << "form one lacks {count}, but the language shows it for 0, 1, 2 and more";
        QTest::newRow("ar zero, one and two") << "ar"
                                              << QByteArray(R"({"zero": "لا", "one": "واحد", "two": "اثنان", "few": "{count}",
                                                                "many": "{count}", "other": "{count}"})")
                                              << "";
        // With no "two" form the number 2 falls to "few", so the numbers listed start at 2. The
        // expected error covers "few" alone: "one" is still the exact 1.
        QTest::newRow("ar two missing: few takes 2 too")
            << "ar" << QByteArray(R"({"one": "واحد", "few": "بضعة", "other": "{count}"})")
            << "form few lacks {count}, but the language shows it for 2, 3, 4 and more";
        QTest::newRow("ja one is the exact 1") << "ja" << QByteArray(R"({"one": "1台", "other": "{count}台"})") << "";
        QTest::newRow("zh_SG other") << "zh_SG" << QByteArray(R"({"other": "服务器"})")
                                     << "form other lacks {count}, but the language shows it for 0, 1, 2 and more";
    }
    void pluralFormsShowTheCountWhereNeeded()
    {
        QFETCH(QString, variant);
        QFETCH(QByteArray, forms);
        QFETCH(QString, error);
        // The same forms go to a normal plural and to a unit word, so one row checks that the
        // first needs {count} where the second does not.
        const QByteArray file = "{\"servers\": " + forms + ", \"unitWord\": " + forms + "}";
        const ValidationReport report = validateCatalogue(kDeclarations, {{"en", kEnglish}, {variant, file}});
        // Errors on other messages are left aside, such as the missing fixed text of "brand" in
        // the Japanese row. The prefix ends in "form" to select errors about a single form.
        QStringList found;
        for (const QString &e : report.errors) {
            if (e.startsWith(variant + QStringLiteral(": \"servers\" form")))
                found << e;
        }
        // The whole list is compared, so a second form reported by mistake fails the row too.
        if (error.isEmpty())
            QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
        else
            QCOMPARE(found, QStringList{QStringLiteral("%1: \"servers\" %2").arg(variant, error)});
        // Unit words go after a number the caller shows: any form may leave it out.
        for (const QString &e : report.errors)
            QVERIFY2(!e.contains(QStringLiteral("\"unitWord\" form")), qPrintable(e));
    }

    // A malformed rule is reported and left out; the rest is still checked.
    void reportsMalformedDeclarations_data()
    {
        // The value is the complete rule set of the message "x", as raw JSON. The expected errors
        // leave out the file and message name, which the test puts in front.
        QTest::addColumn<QByteArray>("rules");
        QTest::addColumn<QString>("error");
        QTest::newRow("line count as text") << QByteArray(R"({"lineCount": "2"})")
                                            << "\"lineCount\" must be a whole number above 0, not \"2\"";
        QTest::newRow("line count zero") << QByteArray(R"({"lineCount": 0})") << "\"lineCount\" must be a whole number above 0";
        QTest::newRow("plural forms as a list") << QByteArray(R"({"plural": [1]})")
                                                << "\"plural\" must map variants to their rule, not [1]";
        QTest::newRow("plural form as a number") << QByteArray(R"({"plural": {"*": [1]}})")
                                                 << "\"plural\" for * is malformed: [1]";
        // "other" is required in a declared set of forms, even though "one" is a valid form for
        // Russian.
        QTest::newRow("plural without other") << QByteArray(R"({"plural": {"ru": ["one"]}})")
                                              << "\"plural\" for ru is malformed: [\"one\"]";
        QTest::newRow("contains a text") << QByteArray(R"({"contains": {"*": "24"}})") << "\"contains\" for * is malformed";
        QTest::newRow("contains a number") << QByteArray(R"({"contains": {"de": [24]}})") << "\"contains\" for de is malformed";
        // An ending is a single text, while "contains" takes a list of texts. This row and the one
        // giving "contains" a bare text hold the two shapes apart.
        QTest::newRow("ending as a list") << QByteArray(R"({"endsWith": {"*": ["x"]}})") << "\"endsWith\" for * is malformed";
        // Variant names are checked against the known ones, so a mistyped name is reported instead
        // of leaving its rule without effect.
        QTest::newRow("unknown variant") << QByteArray(R"({"endsWith": {"xx": "a"}})")
                                         << "\"endsWith\" names \"xx\", which is not a variant";
        QTest::newRow("fixed number") << QByteArray(R"({"fixed": {"de": 3}})") << "\"fixed\" for de is malformed: 3";
        QTest::newRow("keepEnglish as text") << QByteArray(R"({"keepEnglish": "de"})")
                                             << "\"keepEnglish\" must be a list of variants, not \"de\"";
        QTest::newRow("sameAs an unknown key") << QByteArray(R"({"sameAs": {"key": "nope"}})")
                                               << "\"sameAs\" names \"nope\", which is not declared";
        QTest::newRow("sameAs without a key") << QByteArray(R"({"sameAs": "hello"})") << "\"sameAs\" must name a \"key\"";
        QTest::newRow("parameter type") << QByteArray(R"({"params": {"n": "float"}})")
                                        << "parameter \"n\" has the type \"float\"; a type is \"int\", \"text\" or \"setting\"";
        QTest::newRow("parameter name") << QByteArray(R"({"params": {"1st": "int"}})")
                                        << "has the parameter name \"1st\", which no text could show";
        QTest::newRow("unused parameter undeclared") << QByteArray(R"({"unusedParams": ["n"]})")
                                                     << "\"unusedParams\" must list declared parameters";
        QTest::newRow("trimmed as text") << QByteArray(R"({"trimmed": "yes"})") << "\"trimmed\" must be true or false";
        // "x" has no "plural" rule here, so even a correct true is refused for "unit".
        QTest::newRow("unit on a text") << QByteArray(R"({"unit": true})") << "\"unit\" is true or false, and only for plural";
        QTest::newRow("unknown rule") << QByteArray(R"({"colour": 1})") << "has the unknown rule \"colour\"";
        QTest::newRow("rules as a list") << QByteArray(R"([1])") << "must be an object of rules, not [1]";
    }
    void reportsMalformedDeclarations()
    {
        QFETCH(QByteArray, rules);
        QFETCH(QString, error);
        const QByteArray declarations = R"({"demo": {"hello": {}, "x": )" + rules + "}}";
        // Declared outside the try block because the checks after it still need the result.
        ValidationReport report;
        // The JSON library throws when a value is read as the wrong type. The validator must turn
        // that into a report line, so an exception counts as a failure of the row.
        try {
            report = validateCatalogue(declarations, {{"en", R"({"hello": "Hello", "x": "a\nb"})"},
                                                      {"de", R"({"hello": "Hallo", "x": "a b"})"}});
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        const QString expected = QStringLiteral("messages.json: \"x\" ") + error;
        const bool found = std::any_of(report.errors.cbegin(), report.errors.cend(),
                                       [&](const QString &e) { return e.startsWith(expected); });
        QVERIFY2(found, qPrintable(QStringLiteral("expected \"%1\" among:\n%2").arg(expected, report.errors.join(u'\n'))));
    }

    void findsKeysDeclaredTwiceInAGroup()
    {
        // Three declarations of "hello" give two different errors: one for the repeat inside
        // "demo", one for the repeat in another group. Groups do not separate keys, since the
        // language files have no groups. The order of the errors is part of the check.
        const QByteArray declarations = R"({"demo": {"hello": {}, "hello": {"trimmed": true}}, "more": {"hello": {}}})";
        const ValidationReport report = validateCatalogue(declarations, {{"en", R"({"hello": "Hello"})"}});
        QCOMPARE(report.errors, (QStringList{QStringLiteral("messages.json: \"hello\" is written twice in \"demo\""),
                                             QStringLiteral("messages.json: \"hello\" is declared twice")}));
    }

    // What a translator reads for one language.
    void describesOneVariant()
    {
        // German has one faulty and one sound message, and French has an unknown key, so that the
        // problems of one variant can be told from those of the other.
        const ValidationReport report = validateCatalogue(
            kDeclarations, {{"en", kEnglish}, {"de", R"({"greet": "Hallo", "brand": "Lumvaren"})"}, {"fr", R"({"helo": "x"})"}});
        const QString text = describeVariant(report, QStringLiteral("de"));
        const QStringList lines = text.split(u'\n');
        // The number of missing messages is taken from the report; the total is written out. One
        // problem also checks the singular "problem".
        QCOMPARE(lines.value(0), QStringLiteral("de (Deutsch): 1 problem, %1 of 16 messages missing")
                                     .arg(report.missingOf(QStringLiteral("de")).size()));
        QCOMPARE(lines.value(1), QStringLiteral("Problems:"));
        QCOMPARE(lines.value(2), QStringLiteral("  de: \"greet\" drops {name}"));
        QCOMPARE(lines.value(3), QStringLiteral("Missing (English shows):"));
        // The missing messages follow the order of the declarations, where "hello" comes first. In
        // alphabetical order "andWord" would stand before it.
        QCOMPARE(lines.value(4), QStringLiteral("  hello"));
        QVERIFY(!text.contains(QStringLiteral("helo"))); // French problems stay out
        // A message that is present but faulty is listed as a problem and must not be listed as
        // missing too.
        QVERIFY(!report.missingOf(QStringLiteral("de")).contains(QStringLiteral("greet")));
        // The summary is a table padded with blanks, so the cells are split with empty parts
        // skipped. The widths can change without breaking the test.
        const QStringList rows = summarizeVariants(report).split(u'\n');
        QCOMPARE(rows.value(0).split(u' ', Qt::SkipEmptyParts), (QStringList{"variant", "problems", "missing"}));
        const auto fr = std::find_if(rows.cbegin(), rows.cend(), [](const QString &r) { return r.startsWith(u"fr "); });
        // QVERIFY leaves the function when it fails, so the iterator is not read at the end of the
        // list.
        QVERIFY(fr != rows.cend());
        // The second cell holds the problems. French lacks nearly everything, yet it counts 1, for
        // the unknown key: missing messages have their own column.
        QCOMPARE(fr->split(u' ', Qt::SkipEmptyParts).value(1), QStringLiteral("1"));
    }

    // English is what the other variants fall back on, so a gap here is an error, while the same
    // gap in German goes to the missing list.
    void englishMustHoldEveryMessage()
    {
        QByteArray english = kEnglish;
        english.replace(R"("hello": "Hello", )", "");
        const ValidationReport report = validateCatalogue(kDeclarations, {{"en", english}});
        // The comparison with the whole list also shows that "shortHello" adds no second error
        // when the message it refers to is gone.
        QCOMPARE(report.errors, QStringList{QStringLiteral("en: \"hello\" is missing: English holds every message")});
    }
};

} // namespace tst_cataloguevalidator_ns

// This stands outside the namespace, so the class needs its full name. The moc file below must
// come after the class, because the generated code uses its definition.
LUMVAREN_TEST_GUILESS_MAIN(tst_cataloguevalidator_ns::TestCatalogueValidator)
#include "tst_cataloguevalidator.moc"
