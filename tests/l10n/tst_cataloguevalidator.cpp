#include "cataloguevalidator.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QTest>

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
    "pay": {"keepEnglish": ["zh", "zh_SG"], "fixed": {"zh": "支付寶", "zh_SG": "支付宝"}}
  }
})";

const QByteArray kEnglish = R"({
  "hello": "Hello", "greet": "Hi {name}", "items": {"one": "item", "other": "{count} items"},
  "brand": "Lumvaren", "iban": "IBAN", "link": "Link copied!", "shortHello": "Hello",
  "contact": "Write to: {mail}", "andWord": "and", "code": "within 24-48 hours", "lines": "a\nb",
  "pay": "Alipay"
})";

} // namespace

class TestCatalogueValidator : public QObject
{
    Q_OBJECT
private slots:
    void theCatalogueIsValid()
    {
        const ValidationReport report = validateCatalogueDir(QStringLiteral(LUMVAREN_L10N_CATALOGUE_DIR));
        QVERIFY2(report.ok(), qPrintable(report.errors.join(u'\n')));
        // Untranslated messages are reported, not failed.
        if (!report.missing.isEmpty())
            qInfo("%lld messages still missing in the other variants (English shows)",
                  static_cast<long long>(report.missing.size()));
    }

    void acceptsASoundVariantAndReportsWhatItLacks()
    {
        const ValidationReport report = validateCatalogue(
            kDeclarations, {{"en", kEnglish},
                            {"ja", R"({"brand": "ルムヴァレン", "iban": "IBAN", "contact": "連絡先：{mail}"})"},
                            {"zh", R"({"iban": "IBAN", "link": "已複製", "pay": "支付寶"})"}});
        QVERIFY2(report.ok(), qPrintable(report.errors.join(u'\n')));
        QVERIFY(report.missing.contains(QStringLiteral("ja: hello")));
        QVERIFY(!report.missing.contains(QStringLiteral("ja: brand")));
    }

    void findsWhatIsWrong_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown key") << "de" << QByteArray(R"({"helo": "Hallo"})") << "de: \"helo\" is not a declared";
        QTest::newRow("placeholder renamed") << "de" << QByteArray(R"({"greet": "Hallo {nom}"})")
                                             << "de: \"greet\" uses {nom}, but its parameters are {name}";
        QTest::newRow("placeholder dropped") << "de" << QByteArray(R"({"greet": "Hallo"})")
                                             << "de: \"greet\" has the placeholders {}, English has {name}";
        QTest::newRow("text given as plural") << "de" << QByteArray(R"({"hello": {"other": "Hallo"}})")
                                              << "de: \"hello\" must be a text";
        QTest::newRow("plural given as text") << "de" << QByteArray(R"({"items": "Dinge"})")
                                              << "de: \"items\" must be an object of plural forms";
        QTest::newRow("form the language lacks") << "de"
                                                 << QByteArray(R"({"items": {"one": "Ding", "few": "x", "other": "{count} Dinge"}})")
                                                 << "de: \"items\" has the plural forms {few, one, other}";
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
        QTest::newRow("fixed text missing") << "ja" << QByteArray("{}") << "ja: \"brand\" is missing its fixed text";
        QTest::newRow("English text translated") << "de" << QByteArray(R"({"iban": "Iban"})")
                                                 << "de: \"iban\" must keep the English text \"IBAN\"";
        QTest::newRow("kept text translated") << "fr" << QByteArray(R"({"link": "Lien copié !"})")
                                              << "fr: \"link\" must keep the English text";
        QTest::newRow("same-as pair differs") << "de" << QByteArray(R"({"hello": "Hallo", "shortHello": "Hi"})")
                                              << "de: \"shortHello\" must read as \"hello\" does";
        QTest::newRow("address not last") << "de" << QByteArray(R"({"contact": "{mail} schreiben"})")
                                          << "de: \"contact\" must end with \": {mail}\"";
        QTest::newRow("per-language ending") << "ja" << QByteArray(R"({"brand": "ルムヴァレン", "contact": "連絡先: {mail}"})")
                                             << "ja: \"contact\" must end with \"：{mail}\"";
        QTest::newRow("blank around a fragment") << "de" << QByteArray(R"({"andWord": " und"})")
                                                 << "de: \"andWord\" must not begin or end with a blank";
        QTest::newRow("figure lost") << "fa" << QByteArray(R"({"code": "24-48"})") << "fa: \"code\" must contain \"۲۴-۴۸\"";
        QTest::newRow("line lost") << "de" << QByteArray(R"({"lines": "a b"})") << "de: \"lines\" must have 2 lines";
        QTest::newRow("undecodable") << "de" << QByteArray(R"({"hello": )") << "de: undecodable";
        QTest::newRow("too deep") << "de" << QByteArray(R"({"a":{"b":{"c":{"d":{"e":{"f":{"g":{"h":{"i":1}}}}}}}}})")
                                  << "de: undecodable";
    }
    void findsWhatIsWrong()
    {
        QFETCH(QString, variant);
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        const ValidationReport report = validateCatalogue(kDeclarations, {{"en", kEnglish}, {variant, json}});
        const bool found = std::any_of(report.errors.cbegin(), report.errors.cend(),
                                       [&](const QString &e) { return e.startsWith(error); });
        QVERIFY2(found, qPrintable(QStringLiteral("expected \"%1\" among:\n%2").arg(error, report.errors.join(u'\n'))));
    }

    // Simplified Chinese shows the Traditional text of what it does not hold
    // itself, so that text must meet the Simplified variant's rules too.
    void simplifiedChineseIsCheckedOnWhatItInherits()
    {
        const ValidationReport report = validateCatalogue(
            kDeclarations, {{"en", kEnglish},
                            {"zh", R"({"pay": "支付寶"})"}, {"zh_SG", "{}"}});
        QCOMPARE(report.errors, QStringList{QStringLiteral("zh_SG: \"pay\" is \"支付寶\" but must be \"支付宝\"")});

        const ValidationReport sound = validateCatalogue(
            kDeclarations, {{"en", kEnglish}, {"zh", R"({"pay": "支付寶"})"}, {"zh_SG", R"({"pay": "支付宝"})"}});
        QVERIFY2(sound.ok(), qPrintable(sound.errors.join(u'\n')));
    }

    // The rules of the real declarations, on variant texts they must accept
    // or refuse.
    void judgesVariantTextsByTheRealDeclarations_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text"); // a JSON object for plural forms
        QTest::addColumn<QString>("error"); // empty: accepted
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
        QTest::newRow("commission with another figure")
            << "de" << "commissionCreditHint"
            << "a\n\nb\n• Apple Pay – 99 Tage\n• Karte – 120 Tage\n• Alipay oder WeChat Pay – 30 Tage\n\n500 AUD"
            << "de: \"commissionCreditHint\" must contain \"125\"";
        QTest::newRow("Persian bank codes in ASCII digits")
            << "fa" << "hongKongCommonBankCodes" << "کدهای رایج: 004 (HSBC)، 024، 012، 016، 040"
            << "fa: \"hongKongCommonBankCodes\" must contain \"۰۰۴\"";
        // Plural forms are a set: their order in the file does not matter.
        QTest::newRow("fixed forms in another order")
            << "ru" << "daysUnit" << R"({"other": "дней", "many": "дней", "few": "дня", "one": "день"})" << "";
        QTest::newRow("minimum length left out") << "de" << "passwordTooShort" << "Das Passwort ist zu kurz"
                                                 << "de: \"passwordTooShort\" must contain \"8\"";
    }
    void judgesVariantTextsByTheRealDeclarations()
    {
        QFETCH(QString, variant);
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, error);
        auto read = [](const QString &name) {
            QFile f(QStringLiteral(LUMVAREN_L10N_CATALOGUE_DIR "/") + name);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        // The variant as it is, with the text added.
        using Json = nlohmann::ordered_json;
        Json doc = Json::parse(read(variant + QStringLiteral(".json")).toStdString());
        const std::string value = text.toStdString();
        doc[key.toStdString()] = text.startsWith(u'{') ? Json::parse(value) : Json(value);
        const QMap<QString, QByteArray> files{{"en", read(QStringLiteral("en.json"))},
                                              {variant, QByteArray::fromStdString(doc.dump())}};
        const ValidationReport report = validateCatalogue(read(QStringLiteral("messages.json")), files);
        if (error.isEmpty())
            QVERIFY2(report.ok(), qPrintable(report.errors.join(u'\n')));
        else
            QVERIFY2(report.errors.contains(error), qPrintable(report.errors.join(u'\n')));
    }

    void englishMustHoldEveryMessage()
    {
        QByteArray english = kEnglish;
        english.replace(R"("hello": "Hello", )", "");
        const ValidationReport report = validateCatalogue(kDeclarations, {{"en", english}});
        QCOMPARE(report.errors, QStringList{QStringLiteral("en: \"hello\" is missing: English holds every message")});
    }
};

QTEST_GUILESS_MAIN(TestCatalogueValidator)
#include "tst_cataloguevalidator.moc"
