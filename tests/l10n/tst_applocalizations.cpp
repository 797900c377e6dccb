/*
 * Runs the catalogue of translated texts through its public calls and compares the results with
 * the exact wording the built-in variants hold. Plural choice is tried on hand-made messages
 * first; after that the tests use the one shared catalogue instance, which they switch from
 * language to language and read through typed methods, by key, and from QML. Because that instance
 * and the application settings outlive a test, English is set again before each one, and the tests
 * that change the support address put the old settings back. Many tests are a pair, where the
 * function ending in _data fills the rows and its partner runs once per row.
 */
#include "applocalizations.h"
#include "appsettings.h"
#include "logcapture.h"
#include "localeresolution.h"
#include "messages.h"
#include "plural.h"
#include "testmain.h"
#include "variantcatalogue.h"

#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <limits>
#include <memory>

namespace tst_applocalizations_ns {

using namespace l10n;

namespace {

// Builds a message in which the text of each given form is that form's own name, so a test can
// tell from the text alone which form it came from. Forms are stored by the integer value of
// PluralForm; the ones not listed stay as a default Message has them, which is how a test
// describes a message that lacks a form.
Message withForms(std::initializer_list<PluralForm> forms)
{
    Message m;
    for (PluralForm f : forms)
        m.forms[static_cast<int>(f)] = pluralFormName(f).toString();
    return m;
}

// Catalogue warnings, without the level prefix.
QStringList catalogueWarnings(const LogCapture &log)
{
    // Keeps the order in which the lines were logged. The callers compare the whole list, so an
    // extra warning, a repeated one or a changed order fails them just as a wrong text does.
    QStringList out;
    for (const QString &line : log.lines(QStringLiteral("lumvaren.l10n"))) {
        // Other lines of the same logging category are dropped here, so they cannot disturb the
        // comparison.
        if (line.startsWith(QLatin1String("Catalogue:")))
            out << line;
    }
    return out;
}

// Compiles a QML snippet against the given engine and hands the created object to the caller, who
// owns it. The result is null when the snippet does not compile or cannot be created; the reason
// then goes to the log, and the caller has to check the pointer before reading properties. The
// engine must outlive the object, which the callers ensure by declaring the engine first.
std::unique_ptr<QObject> createQml(QQmlEngine &engine, const QByteArray &qml)
{
    // The import path has to be known before setData, since that call compiles the snippet and
    // needs to find the Lumvaren.L10n module named in its import line.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport Lumvaren.L10n\n" + qml, QUrl(QStringLiteral("qrc:/test.qml")));
    std::unique_ptr<QObject> root(component.create());
    if (!root)
        qWarning().noquote() << component.errorString();
    return root;
}

// Stands for the word "all" in the rows of choosesThePluralForm. With every form present, the
// choice depends on the language's rules and on the exact matches for 0, 1 and 2, not on a missing
// form.
const Message kAllForms = withForms({PluralForm::Zero, PluralForm::One, PluralForm::Two, PluralForm::Few,
                                     PluralForm::Many, PluralForm::Other});

} // namespace

// The private slots are found and run by Qt Test through the meta-object, so a new test needs no
// registration. A failed QVERIFY or QCOMPARE returns from the function it stands in, and whatever
// follows it in that function is not run.
class TestAppLocalizations : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, before the first test. Under Egyptian Arabic a number formatted with the default
    // locale comes out in Arabic-Indic digits, so any code path that does so breaks the ASCII
    // expectations further down.
    void initTestCase()
    {
        // Inserted numbers must not follow the default locale's digits.
        QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    }

    // There is one catalogue: each test starts from English.
    void init() { QVERIFY(AppLocalizations::instance()->setVariant(QStringLiteral("en"))); }

    // A row gives the forms the message holds, as names parted by single spaces or "all", and two
    // parallel lists: chosen[i] is the form expected for counts[i]. Both lists need the same
    // length, because the test walks the counts and indexes the other list with the same number.
    void choosesThePluralForm_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("forms");
        QTest::addColumn<QList<qint64>>("counts");
        QTest::addColumn<QStringList>("chosen");
        // These counts separate the rules well. Arabic puts 3 and 5 in few, 11 and 21 in many, and
        // 100 in other. Russian puts 21 in one because it ends in 1, but 11 in many, since numbers
        // ending in 11 are the exception.
        const QList<qint64> counts{0, 1, 2, 3, 5, 11, 21, 100};
        QTest::newRow("en") << "en" << "zero one other" << counts
                            << QStringList{"zero", "one", "other", "other", "other", "other", "other", "other"};
        QTest::newRow("ar") << "ar" << "all" << counts
                            << QStringList{"zero", "one", "two", "few", "few", "many", "many", "other"};
        QTest::newRow("ru") << "ru" << "zero one few many other" << counts
                            << QStringList{"zero", "one", "few", "few", "many", "many", "one", "many"};
        // Without a zero form the language's rules decide 0: Russian says many, English other.
        QTest::newRow("ru without zero") << "ru" << "one few many other" << QList<qint64>{0, 22, 111}
                                         << QStringList{"many", "few", "many"};
        QTest::newRow("en without zero") << "en" << "one other" << QList<qint64>{0, 1} << QStringList{"other", "one"};
        // French and Filipino put 0 in one; an explicit zero form still wins.
        QTest::newRow("fr zero first") << "fr" << "zero one other" << QList<qint64>{0, 1, 2}
                                       << QStringList{"zero", "one", "other"};
        // Filipino uses one for 1, 2, 3 and for numbers whose last digit is not 4, 6 or 9. So 5 is
        // one while 4 and 6 are other, and 0 would be one too if the message had no zero form.
        QTest::newRow("fil") << "fil" << "zero one other" << QList<qint64>{0, 4, 5, 6}
                             << QStringList{"zero", "other", "one", "other"};
        // Arabic two falls back to few before other.
        QTest::newRow("ar without two") << "ar" << "one few many other" << QList<qint64>{2, 102, 103, 111}
                                        << QStringList{"few", "other", "few", "many"};
        // Japanese has a single plural category, so the few and many forms that this message also
        // holds are passed over at 3 and 5.
        QTest::newRow("ja has other only") << "ja" << "all" << QList<qint64>{3, 5} << QStringList{"other", "other"};
        // English has no category for two, yet a message that holds a two form gets it at exactly
        // 2. At 3 the language's rules are back in charge and give other.
        QTest::newRow("exact two") << "en" << "all" << QList<qint64>{2, 3} << QStringList{"two", "other"};
        QTest::newRow("zh_SG follows Chinese") << "zh_SG" << "all" << QList<qint64>{3} << QStringList{"other"};
        QTest::newRow("jv") << "jv" << "all" << QList<qint64>{3, 21} << QStringList{"other", "other"};
        // The sign counts: -1 is not treated as 1, so the one form stays unused although the
        // message has it.
        QTest::newRow("negative counts") << "en" << "zero one other" << QList<qint64>{-1} << QStringList{"other"};
    }
    void choosesThePluralForm()
    {
        QFETCH(QString, variant);
        QFETCH(QString, forms);
        QFETCH(QList<qint64>, counts);
        QFETCH(QStringList, chosen);
        // Starts as a copy of the full message. For a row that lists forms, the copy is emptied
        // and just the named ones are filled in, again with the name as the text. The names must
        // be ones pluralFormFromName knows, because its result is dereferenced directly.
        Message message = kAllForms;
        if (forms != QLatin1String("all")) {
            message = {};
            for (const QString &f : forms.split(u' '))
                message.forms[static_cast<int>(*pluralFormFromName(f))] = f;
        }
        for (qsizetype i = 0; i < counts.size(); ++i) {
            // Calls the selection directly with a variant name and a message, so these rows depend
            // neither on the catalogue's current language nor on the wording in the variant files.
            const PluralForm form = selectPluralForm(variant, message, counts[i]);
            QVERIFY2(pluralFormName(form) == chosen[i],
                     qPrintable(QStringLiteral("%1 at %2: %3").arg(variant).arg(counts[i]).arg(pluralFormName(form))));
        }
    }

    // The expected texts are the real ones of the built-in variants, so rewording one of these
    // messages in a variant file means changing its row here as well.
    void pluralMessagesInsertTheCount_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("en servers 0") << "en" << "serversAvailable" << qint64(0) << "No servers";
        QTest::newRow("en servers 1") << "en" << "serversAvailable" << qint64(1) << "1 server available";
        QTest::newRow("en servers 5") << "en" << "serversAvailable" << qint64(5) << "5 servers available";
        QTest::newRow("en minute 1") << "en" << "minutesUnit" << qint64(1) << "minute";
        QTest::newRow("en minutes 0") << "en" << "minutesUnit" << qint64(0) << "minutes";
        QTest::newRow("en minutes 2") << "en" << "minutesUnit" << qint64(2) << "minutes";
        // Arabic has a dual, and the word for "two minutes" already says the number, so no digit
        // appears at 2. From 3 on the count is written in front of the noun.
        QTest::newRow("ar minutes 2") << "ar" << "minutesUnit" << qint64(2) << "دقيقتان";
        QTest::newRow("ar minutes 3") << "ar" << "minutesUnit" << qint64(3) << "3 دقائق";
        QTest::newRow("ar hours 11") << "ar" << "hoursUnit" << qint64(11) << "11 ساعة";
        QTest::newRow("ru days 3") << "ru" << "daysUnit" << qint64(3) << "дня";
        QTest::newRow("ru days 21") << "ru" << "daysUnit" << qint64(21) << "день";
        QTest::newRow("en remaining 0") << "en" << "daysRemaining" << qint64(0) << "Expired";
        QTest::newRow("en remaining 1") << "en" << "daysRemaining" << qint64(1) << "1 day remaining";
        QTest::newRow("ar remaining 2") << "ar" << "daysRemaining" << qint64(2) << "يومان متبقيان";
        QTest::newRow("ar remaining 10") << "ar" << "daysRemaining" << qint64(10) << "10 أيام متبقية";
        // The next two rows sit on either side of a boundary: Arabic uses many for 11 to 99, but
        // 101 falls to other, because its last two digits are 01. The noun and the adjective
        // differ between the two texts.
        QTest::newRow("ar remaining 99") << "ar" << "daysRemaining" << qint64(99) << "99 يوماً متبقياً";
        QTest::newRow("ar remaining 101") << "ar" << "daysRemaining" << qint64(101) << "101 يوم متبقي";
        QTest::newRow("ru remaining 0") << "ru" << "daysRemaining" << qint64(0) << "Истек";
        QTest::newRow("ru remaining 2") << "ru" << "daysRemaining" << qint64(2) << "Осталось 2 дня";
        QTest::newRow("ru remaining 21") << "ru" << "daysRemaining" << qint64(21) << "Остался 21 день";
        // 111 ends in 1 like 21 in the row above, but its last two digits are 11, which takes it
        // out of the one category and into many.
        QTest::newRow("ru remaining 111") << "ru" << "daysRemaining" << qint64(111) << "Осталось 111 дней";
        QTest::newRow("fil remaining 4") << "fil" << "daysRemaining" << qint64(4) << "4 araw na natitira";
        // For Filipino 5 belongs to the one form. That form therefore has to insert the count and
        // must not have a fixed "1" written in it, or this row would show the wrong number.
        QTest::newRow("fil remaining 5") << "fil" << "daysRemaining" << qint64(5) << "5 araw na natitira";
        // The Bengali digit here is part of the translated text, not a formatted number. The next
        // row shows the difference: at 2 the count is inserted, and inserted numbers are ASCII.
        QTest::newRow("bn remaining 1, own digit") << "bn" << "daysRemaining" << qint64(1) << "১ দিন বাকি";
        QTest::newRow("bn remaining 2, ASCII") << "bn" << "daysRemaining" << qint64(2) << "2 দিন বাকি";
        // A count of seven digits shows that no grouping separators are put in.
        QTest::newRow("ja remaining 1000000") << "ja" << "daysRemaining" << qint64(1000000) << "残り1000000日";
    }
    void pluralMessagesInsertTheCount()
    {
        QFETCH(QString, variant);
        QFETCH(QString, key);
        QFETCH(qint64, count);
        QFETCH(QString, text);
        AppLocalizations &l10n = *AppLocalizations::instance();
        QVERIFY(l10n.setVariant(variant));
        // Goes through the keyed lookup with a named argument, the route open to callers that know
        // a message just by its key.
        QCOMPARE(l10n.textOf(key, {{QStringLiteral("count"), count}}), text);
    }

    // The unit word after a count the caller writes, at 0, 1, 2, 5 and 21, in
    // every language whose noun changes with the number (French and
    // Portuguese take the singular for 0 as well).
    void unitWordsFollowTheCount_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("words"); // at 0, 1, 2, 5, 21
        // Names each row after its variant and key, for example "ru daysUnit", so a failure says
        // which noun is wrong. The words must be listed for 0, 1, 2, 5 and 21 in that order,
        // because the test pairs them with its own list of counts by position.
        auto row = [](const char *variant, const char *key, QStringList words) {
            QTest::addRow("%s %s", variant, key) << QString::fromLatin1(variant) << QString::fromLatin1(key) << words;
        };
        row("en", "minutesUnit", {"minutes", "minute", "minutes", "minutes", "minutes"});
        row("de", "minutesUnit", {"Minuten", "Minute", "Minuten", "Minuten", "Minuten"});
        row("de", "hoursUnit", {"Stunden", "Stunde", "Stunden", "Stunden", "Stunden"});
        row("de", "daysUnit", {"Tage", "Tag", "Tage", "Tage", "Tage"});
        row("es", "daysUnit", {"días", "día", "días", "días", "días"});
        row("es", "hoursUnit", {"horas", "hora", "horas", "horas", "horas"});
        row("fr", "daysUnit", {"jour", "jour", "jours", "jours", "jours"});
        row("fr", "minutesUnit", {"minute", "minute", "minutes", "minutes", "minutes"});
        row("it", "daysUnit", {"giorni", "giorno", "giorni", "giorni", "giorni"});
        row("it", "hoursUnit", {"ore", "ora", "ore", "ore", "ore"});
        row("pt", "daysUnit", {"dia", "dia", "dias", "dias", "dias"});
        row("pt", "minutesUnit", {"minuto", "minuto", "minutos", "minutos", "minutos"});
        // Hindi behaves like French here: its one category covers 0 as well as 1, so the singular
        // stands in the first two places.
        row("hi", "hoursUnit", {"घंटा", "घंटा", "घंटे", "घंटे", "घंटे"});
        row("ta", "daysUnit", {"நாட்கள்", "நாள்", "நாட்கள்", "நாட்கள்", "நாட்கள்"});
        row("te", "minutesUnit", {"నిమిషాలు", "నిమిషం", "నిమిషాలు", "నిమిషాలు", "నిమిషాలు"});
        row("ur", "hoursUnit", {"گھنٹے", "گھنٹہ", "گھنٹے", "گھنٹے", "گھنٹے"});
        // All three Russian noun forms occur: many at 0 and 5, one at 1 and 21, few at 2.
        row("ru", "daysUnit", {"дней", "день", "дня", "дней", "день"});
        // The Arabic texts for 5 and 21 contain the number themselves, while those for 0, 1 and 2
        // are the word alone. Code that puts its own number before the unit has to allow for that.
        row("ar", "daysUnit", {"يوم", "يوم", "يومان", "5 أيام", "21 يوماً"});
    }
    void unitWordsFollowTheCount()
    {
        QFETCH(QString, variant);
        QFETCH(QString, key);
        QFETCH(QStringList, words);
        AppLocalizations &l10n = *AppLocalizations::instance();
        QVERIFY(l10n.setVariant(variant));
        const QList<qint64> counts{0, 1, 2, 5, 21};
        for (int i = 0; i < counts.size(); ++i)
            QCOMPARE(l10n.textOf(key, {{QStringLiteral("count"), counts[i]}}), words[i]);
    }

    // Checks languages whose own digits differ from ASCII, with English beside them. 1234 is long
    // enough to show a grouping separator too, had one been added.
    void insertsIntegersAsAsciiDigits()
    {
        AppLocalizations &l10n = *AppLocalizations::instance();
        const QList<std::pair<QString, QString>> expected{
            {QStringLiteral("ar"), QStringLiteral("باقة 1234 يوم")},
            {QStringLiteral("fa"), QStringLiteral("بسته 1234 روزه")},
            {QStringLiteral("bn"), QStringLiteral("1234 দিনের প্যাকেজ")},
            {QStringLiteral("en"), QStringLiteral("1234 Days Package")},
        };
        for (const auto &[variant, text] : expected) {
            QVERIFY(l10n.setVariant(variant));
            QCOMPARE(l10n.daysPackage(1234), text);
        }
        // The same rule for a plural message and for a number without any text around it. The
        // minus sign has to be the plain ASCII hyphen, with no direction mark before it, though
        // the language is Persian.
        QVERIFY(l10n.setVariant(QStringLiteral("fa")));
        QCOMPARE(l10n.daysRemaining(1234), QStringLiteral("1234 روز باقی مانده"));
        QCOMPARE(l10n.plainNumber(-1234567), QStringLiteral("-1234567"));
    }

    // Placeholders are looked for in the message's own text and not in the values put into it. A
    // second pass over the result, or replacing the parameters one after another, would change
    // values that happen to contain braces.
    void formatsInOnePass()
    {
        AppLocalizations &l10n = *AppLocalizations::instance();
        QCOMPARE(l10n.promoApplied(QStringLiteral("SAVE20"), 20), QStringLiteral("Applied SAVE20 (20% off)"));
        // A value that looks like a placeholder is inserted as it is.
        QCOMPARE(l10n.promoApplied(QStringLiteral("{percent}"), 5), QStringLiteral("Applied {percent} (5% off)"));
        QCOMPARE(l10n.shareMessageDownload(QStringLiteral("AB12"), QStringLiteral("https://d.example/{code}"),
                                           QStringLiteral("https://w.example")),
                 QStringLiteral("Use my referral code AB12: download directly from https://d.example/{code} or "
                                "check official website https://w.example"));
        QCOMPARE(l10n.monthlyUsageLimitValue(12, 100), QStringLiteral("Monthly Usage Limit: 12G/100G"));
        // Two messages state the same rule, one with the length as a parameter and one with it
        // written in the text. At 8 they have to read alike.
        QCOMPARE(l10n.passwordTooShort(8), l10n.passwordMinLength());
        QCOMPARE(l10n.textOf(QStringLiteral("expiresOn"), {{QStringLiteral("date"), QStringLiteral("2026-01-31")}}),
                 QStringLiteral("Expires on 2026-01-31"));
        // An unknown key is answered with the key itself, not with an empty text.
        // everyVariantAnswersEveryMessage relies on this to notice a message that was not found.
        QCOMPARE(l10n.textOf(QStringLiteral("noSuchKey")), QStringLiteral("noSuchKey"));
    }

    void contactTextsEndWithTheSupportAddress()
    {
        // A copy of the settings by value, so that changing the instance below leaves it alone and
        // it can be put back.
        const AppSettings saved = AppSettings::instance();
        AppSettings settings = saved;
        settings.set(QString::fromLatin1(AppSettings::SupportEmail), QStringLiteral("help@example.test"));
        AppSettings::setInstance(settings);
        AppLocalizations &l10n = *AppLocalizations::instance();
        // The method takes no address, so the catalogue has to fetch it from the settings. The new
        // settings must be installed before this call for the text to show the test address.
        QCOMPARE(l10n.connectionFailedUnknown(),
                 QStringLiteral("Connection failed due to an unknown error. Please try again. For assistance, "
                                "contact: help@example.test"));
        QVERIFY(l10n.serverUnreachableContact().endsWith(QStringLiteral("contact: help@example.test")));
        // The keyed lookup, called without arguments, has to fill in the address in the same way
        // as the typed method above.
        QVERIFY(l10n.textOf(QStringLiteral("serverUnreachableContact")).endsWith(QStringLiteral("help@example.test")));
        AppSettings::setInstance(saved);
        // The address is given as it is: an empty one leaves the colon and its blank.
        QVERIFY(l10n.networkRestrictedCdn({}).endsWith(QStringLiteral("contact: ")));
        // Seven line breaks make eight lines of text. A break that is lost or doubled when the
        // English text is edited shows up here.
        QCOMPARE(l10n.commissionCreditHint().count(u'\n'), 7);
    }

    // A message missing from zh_SG is looked for in zh and then in en. The choice is made for each
    // message on its own, so one screen may mix the three.
    void fallsBackPerMessage()
    {
        AppLocalizations &l10n = *AppLocalizations::instance();
        QVERIFY(l10n.setVariant(QStringLiteral("zh_SG")));
        QCOMPARE(l10n.alipay(), QStringLiteral("支付宝"));            // its own text
        // Each text from the first that holds it: Simplified, Traditional,
        // English.
        const auto simplified = VariantCatalogue::builtIn(QStringLiteral("zh_SG"));
        // The variant named "zh" holds the Traditional texts and "zh_SG" the Simplified ones, as
        // the two spellings of Alipay in this test show.
        const auto traditional = VariantCatalogue::builtIn(QStringLiteral("zh"));
        const auto english = VariantCatalogue::builtIn(QStringLiteral("en"));
        const std::span<const MessageDecl> decls = messageDecls();
        // A message's id is its position in the declarations, and the same number is used to look
        // it up in each variant's catalogue.
        for (int id = 0; id < int(decls.size()); ++id) {
            // Plural messages and those with parameters are left out, because textOf changes their
            // stored text. For the rest the stored text and the shown text must be equal.
            if (decls[id].kind != MessageKind::Text || !decls[id].params.empty())
                continue;
            // Takes the first catalogue that has the message. The English lookup is dereferenced
            // below without a check, which rests on the rule that English holds every message.
            const Message *expected = simplified->find(id) ? simplified->find(id)
                                      : traditional->find(id) ? traditional->find(id)
                                                              : english->find(id);
            QCOMPARE(l10n.textOf(QLatin1String(decls[id].key)), expected->text);
        }
        QVERIFY(l10n.setVariant(QStringLiteral("zh")));
        QCOMPARE(l10n.alipay(), QStringLiteral("支付寶"));
        QCOMPARE(l10n.appShortName(), QStringLiteral("陸梵倫"));
    }

    // A plural message a variant still lacks shows the English forms, chosen
    // by English rules: Filipino or Russian rules would pick the English
    // "1 server available" for 5 or 21.
    void aPluralShownInEnglishFollowsEnglishRules()
    {
        const int id = messageIndex(u"serversAvailable");
        AppLocalizations &l10n = *AppLocalizations::instance();
        // Counts the variants that really show the English forms. Without it the test would pass
        // without having checked anything once each variant is translated.
        int checked = 0;
        for (const QString &variant : variantNames()) {
            QVERIFY(l10n.setVariant(variant));
            bool own = false;
            // For zh_SG a text in zh counts as its own, since the fallback stops there and never
            // reaches English. For the other variants the second entry is an empty string, which
            // is skipped.
            for (const QString &v : {variant, variant == u"zh_SG" ? QStringLiteral("zh") : QString()})
                own = own || (!v.isEmpty() && VariantCatalogue::builtIn(v)->find(id));
            if (own || variant == u"en")
                continue;
            ++checked;
            // Numbers that other languages treat like 1: Filipino puts all four in one, and
            // Russian does so with 21 and 101. English rules give the plural for each of them.
            for (const qint64 n : {qint64(5), qint64(21), qint64(22), qint64(101)})
                QCOMPARE(l10n.serversAvailable(n), QStringLiteral("%1 servers available").arg(n));
            QCOMPARE(l10n.serversAvailable(1), QStringLiteral("1 server available"));
        }
        // Reported as skipped rather than passed, so the test log shows that there was nothing
        // left to compare.
        if (checked == 0)
            QSKIP("every variant has its own serversAvailable");
    }

    void everyVariantAnswersEveryMessage()
    {
        AppLocalizations &l10n = *AppLocalizations::instance();
        // The check on the resource file comes first because the fallback to English would
        // otherwise hide a variant that was not built in: its texts would all be there, in the
        // wrong language.
        for (const QString &variant : variantNames()) {
            // Built in, not only falling back to English.
            QVERIFY2(QFile::exists(QStringLiteral(":/Lumvaren/L10n/catalogue/%1.json").arg(variant)), qPrintable(variant));
            QVERIFY(l10n.setVariant(variant));
            QCOMPARE(l10n.localeName(), variant);
            for (const MessageDecl &decl : messageDecls()) {
                QVariantMap args;
                // Supplies a value for every declared parameter, a number where an integer is
                // declared and a short text otherwise, so that no message falls back to "?" and
                // the result depends on the lookup alone.
                for (const ParamDecl &p : decl.params)
                    args.insert(QString::fromLatin1(p.name), p.type == ParamType::Int ? QVariant(7) : QVariant("x"));
                const QString text = l10n.textOf(QString::fromLatin1(decl.key), args);
                // Two signs of failure: an empty text, and the key itself, which is what textOf
                // returns for a key it does not know. A message whose text equals its key would
                // fail here as well.
                QVERIFY2(!text.isEmpty() && text != QLatin1String(decl.key),
                         qPrintable(variant + QStringLiteral(": ") + QString::fromLatin1(decl.key)));
            }
        }
    }

    // Each language after a switch at run time: a formatted text, a plural
    // text at 1, 2, 5 and 21, and a text the language fixes. One block of
    // rows per group of languages.
    void readsEachLanguageAfterASwitch_data()
    {
        // The tag is what useLanguage is given, and the variant is what it must resolve to. None
        // of the rows resolves to English, which matters because the test expects a change from
        // English every time.
        QTest::addColumn<QString>("tag");               // as the settings hold it
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("formatted");         // promoApplied("SAVE20", 20)
        QTest::addColumn<QStringList>("servers");       // serversAvailable at 1, 2, 5 and 21
        QTest::addColumn<QString>("fixedKey");
        QTest::addColumn<QString>("fixed");

        // Chinese, Japanese and Korean
        QTest::addRow("zh-TW") << "zh-TW" << "zh" << QStringLiteral("已套用 SAVE20（折抵 20%）")
                               << QStringList{QStringLiteral("1 台伺服器可用"), QStringLiteral("2 台伺服器可用"),
                                              QStringLiteral("5 台伺服器可用"), QStringLiteral("21 台伺服器可用")}
                               << "appTitle" << QStringLiteral("陸梵倫加速");
        QTest::addRow("zh-Hant-HK") << "zh-Hant-HK" << "zh" << QStringLiteral("已套用 SAVE20（折抵 20%）")
                                    << QStringList{QStringLiteral("1 台伺服器可用"), QStringLiteral("2 台伺服器可用"),
                                                   QStringLiteral("5 台伺服器可用"), QStringLiteral("21 台伺服器可用")}
                                    << "appTitle" << QStringLiteral("陸梵倫加速");
        // A Chinese tag without a script is decided by its region: SG and MY lead to the
        // Simplified variant, while TW above leads to the Traditional one.
        QTest::addRow("zh-SG") << "zh-SG" << "zh_SG" << QStringLiteral("已使用 SAVE20（减 20%）")
                               << QStringList{QStringLiteral("有 1 个服务器可用"), QStringLiteral("有 2 个服务器可用"),
                                              QStringLiteral("有 5 个服务器可用"), QStringLiteral("有 21 个服务器可用")}
                               << "appTitle" << QStringLiteral("陆梵伦加速");
        QTest::addRow("zh-MY") << "zh-MY" << "zh_SG" << QStringLiteral("已使用 SAVE20（减 20%）")
                               << QStringList{QStringLiteral("有 1 个服务器可用"), QStringLiteral("有 2 个服务器可用"),
                                              QStringLiteral("有 5 个服务器可用"), QStringLiteral("有 21 个服务器可用")}
                               << "appTitle" << QStringLiteral("陆梵伦加速");
        QTest::addRow("ja-JP") << "ja-JP" << "ja" << QStringLiteral("SAVE20を適用しました（20%オフ）")
                               << QStringList{QStringLiteral("1台のサーバーが利用可能"), QStringLiteral("2台のサーバーが利用可能"),
                                              QStringLiteral("5台のサーバーが利用可能"),
                                              QStringLiteral("21台のサーバーが利用可能")}
                               << "appTitle" << QStringLiteral("ルムヴァレン");
        QTest::addRow("ko-KR") << "ko-KR" << "ko" << QStringLiteral("SAVE20 적용됨(20% 할인)")
                               << QStringList{QStringLiteral("사용 가능한 서버 1개"), QStringLiteral("사용 가능한 서버 2개"),
                                              QStringLiteral("사용 가능한 서버 5개"), QStringLiteral("사용 가능한 서버 21개")}
                               << "appTitle" << QStringLiteral("룸바렌");

        // French, German, Italian, Portuguese, Spanish and Turkish.
        QTest::addRow("fr-CA") << "fr-CA" << "fr" << QStringLiteral(u"SAVE20 appliqué (20\u00a0% de réduction)")
                            << QStringList{QStringLiteral(u"1 serveur disponible"),
                                           QStringLiteral(u"2 serveurs disponibles"),
                                           QStringLiteral(u"5 serveurs disponibles"),
                                           QStringLiteral(u"21 serveurs disponibles")}
                            << "support" << "Agent d'assistance";
        QTest::addRow("de-AT") << "de-AT" << "de" << QStringLiteral(u"SAVE20 angewendet (20\u00a0% Rabatt)")
                            << QStringList{QStringLiteral(u"1 Server verfügbar"), QStringLiteral(u"2 Server verfügbar"),
                                           QStringLiteral(u"5 Server verfügbar"), QStringLiteral(u"21 Server verfügbar")}
                            << "you" << "Sie";
        // The fixed text of this row is English although the language is Italian. Some texts are
        // kept in English in certain variants, and the Persian, Khmer and Bengali rows check the
        // same thing.
        QTest::addRow("it-CH") << "it-CH" << "it" << QStringLiteral(u"SAVE20 applicato (sconto del 20%)")
                            << QStringList{QStringLiteral(u"1 server disponibile"),
                                           QStringLiteral(u"2 server disponibili"),
                                           QStringLiteral(u"5 server disponibili"),
                                           QStringLiteral(u"21 server disponibili")}
                            << "linkCopied" << "Link copied!";
        QTest::addRow("pt-BR") << "pt-BR" << "pt" << QStringLiteral(u"SAVE20 aplicado (20% de desconto)")
                            << QStringList{QStringLiteral(u"1 servidor disponível"),
                                           QStringLiteral(u"2 servidores disponíveis"),
                                           QStringLiteral(u"5 servidores disponíveis"),
                                           QStringLiteral(u"21 servidores disponíveis")}
                            << "statusClosed" << "Fechado";
        QTest::addRow("es-MX") << "es-MX" << "es" << QStringLiteral(u"SAVE20 aplicado (20% de descuento)")
                            << QStringList{QStringLiteral(u"1 servidor disponible"),
                                           QStringLiteral(u"2 servidores disponibles"),
                                           QStringLiteral(u"5 servidores disponibles"),
                                           QStringLiteral(u"21 servidores disponibles")}
                            << "support" << "Soporte";
        // Turkish writes the percent sign before the number. The "%20" in the result is therefore
        // an ordinary sign followed by the inserted 20.
        QTest::addRow("tr-TR") << "tr-TR" << "tr" << QStringLiteral(u"SAVE20 uygulandı (%20 indirim)")
                            << QStringList{QStringLiteral(u"1 sunucu kullanılabilir"),
                                           QStringLiteral(u"2 sunucu kullanılabilir"),
                                           QStringLiteral(u"5 sunucu kullanılabilir"),
                                           QStringLiteral(u"21 sunucu kullanılabilir")}
                            << "nameField" << QStringLiteral(u"İsim");

        // Filipino, Indonesian, Javanese, Malay and Vietnamese
        const auto servers = [](const char *afterCount) {
            QStringList texts;
            for (const int n : {1, 2, 5, 21})
                texts << QString::number(n) + QString::fromUtf8(afterCount);
            return texts;
        };
        QTest::addRow("fil-PH") << "fil-PH" << "fil" << QStringLiteral("Nailapat ang SAVE20 (20% diskwento)")
                                << servers(" server ang available") << "appTitle" << QStringLiteral("Lumvaren");
        // "in" is the former language code for Indonesian, now "id". Settings may still hold it,
        // so it has to lead to the same variant.
        QTest::addRow("in-ID, the old code") << "in-ID" << "id" << QStringLiteral("SAVE20 diterapkan (diskon 20%)")
                                             << servers(" server tersedia") << "appTitle" << QStringLiteral("Lumvaren");
        QTest::addRow("jv-ID") << "jv-ID" << "jv" << QStringLiteral("SAVE20 dienggo (diskon 20%)")
                               << servers(" server kasedhiya") << "appTitle" << QStringLiteral("Lumvaren");
        QTest::addRow("ms-MY") << "ms-MY" << "ms" << QStringLiteral("SAVE20 digunakan (diskaun 20%)")
                               << servers(" pelayan tersedia") << "appTitle" << QStringLiteral("Lumvaren");
        QTest::addRow("vi-VN") << "vi-VN" << "vi" << QStringLiteral("Đã áp dụng SAVE20 (giảm 20%)")
                               << servers(" máy chủ khả dụng") << "appTitle" << QStringLiteral("Lumvaren");

        // Bengali, Burmese, Khmer, Hindi, Tamil, Telugu and Thai
        const auto serversAround = [](const char *beforeCount, const char *afterCount) {
            QStringList texts;
            for (const int n : {1, 2, 5, 21})
                texts << QString::fromUtf8(beforeCount) + QString::number(n) + QString::fromUtf8(afterCount);
            return texts;
        };
        QTest::addRow("bn-BD") << "bn-BD" << "bn" << QStringLiteral("SAVE20 প্রয়োগ করা হয়েছে (20% ছাড়)")
                               << serversAround("", "টি সার্ভার উপলব্ধ") << "yourReferralLink"
                               << QStringLiteral("Your Referral Link");
        QTest::addRow("my-MM") << "my-MM" << "my" << QStringLiteral("SAVE20 ကို အသုံးပြုပြီး (20% လျှော့)")
                               << serversAround("ဆာဗာ ", " ခု ရနိုင်သည်") << "iban" << QStringLiteral("IBAN");
        // Khmer marks its word boundaries with U+200B, where lines may wrap.
        QTest::addRow("km-KH") << "km-KH" << "km" << QStringLiteral(u"បាន\u200bប្រើ SAVE20 (បញ្ចុះ 20%)")
                               << serversAround("មាន\u200bម៉ាស៊ីនមេ ", " អាច\u200bប្រើ\u200bបាន") << "linkCopied"
                               << QStringLiteral("Link copied!");
        QTest::addRow("hi-IN") << "hi-IN" << "hi" << QStringLiteral("SAVE20 लागू किया गया (20% की छूट)")
                               << serversAround("", " सर्वर उपलब्ध") << "iAcceptThe"
                               << QStringLiteral("मैं स्वीकार करता/करती हूं");
        QTest::addRow("ta-LK") << "ta-LK" << "ta" << QStringLiteral("SAVE20 பயன்படுத்தப்பட்டது (20% தள்ளுபடி)")
                               << QStringList{QStringLiteral("1 சர்வர் கிடைக்கிறது"),
                                              QStringLiteral("2 சர்வர்கள் கிடைக்கின்றன"),
                                              QStringLiteral("5 சர்வர்கள் கிடைக்கின்றன"),
                                              QStringLiteral("21 சர்வர்கள் கிடைக்கின்றன")}
                               << "systemLabel" << QStringLiteral("கணினி அமைப்பு");
        QTest::addRow("te-IN") << "te-IN" << "te" << QStringLiteral("SAVE20 వర్తింపజేయబడింది (20% తగ్గింపు)")
                               << QStringList{QStringLiteral("1 సర్వర్ అందుబాటులో ఉంది"),
                                              QStringLiteral("2 సర్వర్‌లు అందుబాటులో ఉన్నాయి"),
                                              QStringLiteral("5 సర్వర్‌లు అందుబాటులో ఉన్నాయి"),
                                              QStringLiteral("21 సర్వర్‌లు అందుబాటులో ఉన్నాయి")}
                               << "appTitle" << QStringLiteral("Lumvaren");
        QTest::addRow("th-TH") << "th-TH" << "th" << QStringLiteral("ใช้ SAVE20 แล้ว (ลด 20%)")
                               << serversAround("มี ", " เซิร์ฟเวอร์ให้ใช้") << "support"
                               << QStringLiteral("ฝ่ายสนับสนุน");

        // Arabic, Persian, Urdu and Russian
        QTest::addRow("ar-EG") << "ar-EG" << "ar" << QStringLiteral("تم تطبيق SAVE20 (خصم 20%)")
                               << QStringList{QStringLiteral("خادم واحد متاح"), QStringLiteral("خادمان متاحان"),
                                              QStringLiteral("5 خوادم متاحة"), QStringLiteral("21 خادماً متاحاً")}
                               << "appTitle" << QStringLiteral("لومفارين");
        QTest::addRow("fa-IR") << "fa-IR" << "fa" << QStringLiteral("کد SAVE20 اعمال شد (20% تخفیف)")
                               << QStringList{QStringLiteral("1 سرور در دسترس"), QStringLiteral("2 سرور در دسترس"),
                                              QStringLiteral("5 سرور در دسترس"), QStringLiteral("21 سرور در دسترس")}
                               << "linkCopied" << QStringLiteral("Link copied!");
        QTest::addRow("ur-PK") << "ur-PK" << "ur" << QStringLiteral("کوڈ SAVE20 لاگو ہو گیا (20% رعایت)")
                               << QStringList{QStringLiteral("1 سرور دستیاب ہے"), QStringLiteral("2 سرور دستیاب ہیں"),
                                              QStringLiteral("5 سرور دستیاب ہیں"), QStringLiteral("21 سرور دستیاب ہیں")}
                               << "appTitle" << QStringLiteral("Lumvaren");
        // In Russian the verb agrees too: 1 and 21 take the singular "Доступен", 2 and 5 take
        // "Доступно", so each form holds the whole sentence and not just the noun.
        QTest::addRow("ru-RU") << "ru-RU" << "ru" << QStringLiteral("Применен SAVE20 (скидка 20%)")
                               << QStringList{QStringLiteral("Доступен 1 сервер"), QStringLiteral("Доступно 2 сервера"),
                                              QStringLiteral("Доступно 5 серверов"), QStringLiteral("Доступен 21 сервер")}
                               << "statusClosed" << QStringLiteral("ЗАКРЫТА");
    }
    void readsEachLanguageAfterASwitch()
    {
        QFETCH(QString, tag);
        QFETCH(QString, variant);
        QFETCH(QString, formatted);
        QFETCH(QStringList, servers);
        QFETCH(QString, fixedKey);
        QFETCH(QString, fixed);
        AppLocalizations &l10n = *AppLocalizations::instance();
        // The spy has to exist before the switch to see its signal. Since init() has put the
        // catalogue back to English before each row, the switch is a real change and must be
        // announced exactly once.
        QSignalSpy changed(&l10n, &AppLocalizations::languageChanged);
        l10n.useLanguage(tag);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(l10n.localeName(), variant);
        QCOMPARE(l10n.promoApplied(QStringLiteral("SAVE20"), 20), formatted);
        const QList<qint64> counts{1, 2, 5, 21};
        // Checked before the loop, so that a row with too few texts fails here instead of being
        // read past its end.
        QCOMPARE(servers.size(), counts.size());
        for (qsizetype i = 0; i < counts.size(); ++i)
            QCOMPARE(l10n.serversAvailable(counts[i]), servers[i]);
        QCOMPARE(l10n.textOf(fixedKey), fixed);
    }

    // The contact texts end with the support address from the settings; the
    // Chinese and Japanese texts put it after a full-width colon, no blank.
    void contactTextsEndInTheLanguagesWay_data()
    {
        // The first character of the ending must be the colon in the form that language uses,
        // because the test takes it from there to count the colons in the text.
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("ending");
        QTest::addRow("zh") << "zh" << QStringLiteral("：help@example.test");
        QTest::addRow("zh_SG") << "zh_SG" << QStringLiteral("：help@example.test");
        QTest::addRow("ja") << "ja" << QStringLiteral("：help@example.test");
        QTest::addRow("ko") << "ko" << QStringLiteral(": help@example.test");
        QTest::addRow("ar") << "ar" << QStringLiteral(": help@example.test");
        QTest::addRow("fa") << "fa" << QStringLiteral(": help@example.test");
        QTest::addRow("ur") << "ur" << QStringLiteral(": help@example.test");
        QTest::addRow("ru") << "ru" << QStringLiteral(": help@example.test");
    }
    void contactTextsEndInTheLanguagesWay()
    {
        QFETCH(QString, variant);
        QFETCH(QString, ending);
        const AppSettings saved = AppSettings::instance();
        AppSettings settings = saved;
        settings.set(QString::fromLatin1(AppSettings::SupportEmail), QStringLiteral("help@example.test"));
        AppSettings::setInstance(settings);
        AppLocalizations &l10n = *AppLocalizations::instance();
        QVERIFY(l10n.setVariant(variant));
        // The three texts are fetched while the test address is installed. The first two read it
        // from the settings, the third is handed it as an argument.
        const QString unknown = l10n.connectionFailedUnknown();
        const QString unreachable = l10n.serverUnreachableContact();
        const QString offline = l10n.noNetworkConnectionContact(QStringLiteral("help@example.test"));
        // The settings are put back before the texts are looked at, because a failed check leaves
        // the function at once and would carry the test address into the tests that follow.
        AppSettings::setInstance(saved);
        for (const QString &text : {unknown, unreachable, offline}) {
            QVERIFY2(text.endsWith(ending), qPrintable(text));
            // Only the address follows the colon.
            QCOMPARE(text.count(ending.at(0)), 1);
        }
    }

    // English punctuates in its own way: no CJK brackets or full-width
    // marks copied from another language (a Japanese word it names, such
    // as a bank's account type, is another matter).
    void englishUsesNoCjkPunctuation()
    {
        AppLocalizations &l10n = *AppLocalizations::instance();
        QVERIFY(l10n.setVariant(QStringLiteral("en")));
        for (const MessageDecl &decl : messageDecls()) {
            if (decl.kind == MessageKind::Plural)
                continue;
            QVariantMap args;
            // Every parameter gets a number, even those meant for text, so a forbidden character
            // that turns up must come from the message itself.
            for (const ParamDecl &p : decl.params)
                args.insert(QString::fromLatin1(p.name), QVariant(7));
            const QString key = QString::fromLatin1(decl.key);
            const QString text = l10n.textOf(key, args);
            for (const QChar c : text) {
                // The first range is the block of CJK symbols and punctuation, the second the
                // half-width and full-width forms. Ordinary kana and ideographs lie outside both,
                // so a Japanese word in an English text passes while "（" or "：" does not.
                const bool cjk = (c.unicode() >= 0x3000 && c.unicode() <= 0x303F)
                                 || (c.unicode() >= 0xFF00 && c.unicode() <= 0xFFEF);
                QVERIFY2(!cjk, qPrintable(key + u'\t' + text));
            }
        }
    }

    // An Arabic, Persian or Urdu text is laid out right to left only when its
    // first strong character is: a text that starts with a Latin name or
    // argument needs a right-to-left mark. A web address or figure that can
    // end in a neutral mark ("/") sits in an isolate, or the mark moves to
    // the other end of it. Texts shown in English in every language, and the
    // Latin product name, are left as they are.
    void rightToLeftTextsStartRightToLeft_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addRow("ar") << "ar";
        QTest::addRow("fa") << "fa";
        QTest::addRow("ur") << "ur";
    }
    void rightToLeftTextsStartRightToLeft()
    {
        QFETCH(QString, variant);
        AppLocalizations &l10n = *AppLocalizations::instance();
        // Switches the catalogue to a language and lists its texts as key, tab, text, in the order
        // of the declarations. Two languages give lists of equal length, so the same index means
        // the same message and count. If the switch fails the list is empty, which the comparisons
        // after the calls notice.
        const auto textsIn = [&](const QString &language) {
            QStringList texts;
            if (!l10n.setVariant(language))
                return texts;
            for (const MessageDecl &decl : messageDecls()) {
                const QString key = QString::fromLatin1(decl.key);
                if (decl.kind == MessageKind::Plural) {
                    // These six counts reach all six Arabic forms: 0 zero, 1 one, 2 two, 5 few, 11
                    // many and 100 other.
                    for (const int n : {0, 1, 2, 5, 11, 100})
                        texts << key + u'\t' + l10n.textOf(key, {{QStringLiteral("count"), n}});
                    continue;
                }
                QVariantMap args;
                for (const ParamDecl &p : decl.params) {
                    // Digits are weak: the words around an argument decide.
                    const bool name = qstrcmp(p.name, "appName") == 0;
                    // The product name is given as the current language writes it, since a real
                    // name has strong letters and can decide the direction of a text that starts
                    // with it.
                    args.insert(QString::fromLatin1(p.name), name ? QVariant(l10n.appTitle()) : QVariant(7));
                }
                texts << key + u'\t' + l10n.textOf(key, args);
            }
            return texts;
        };
        // English is read first and the variant last, so the catalogue is left in the variant. The
        // appTitle() comparisons and the share texts below depend on that.
        const QStringList english = textsIn(QStringLiteral("en"));
        const QStringList own = textsIn(variant);
        QCOMPARE(l10n.localeName(), variant);
        QCOMPARE(own.size(), english.size());
        int checked = 0;
        for (qsizetype i = 0; i < own.size(); ++i) {
            // Takes everything after the first tab, so the Latin key in front cannot decide the
            // direction.
            const QString text = own[i].section(u'\t', 1);
            // Compares key and text together, which leaves out messages shown in English for this
            // variant, and those that consist of the product name alone.
            if (own[i] == english[i] || text == l10n.appTitle())
                continue;
            ++checked;
            QVERIFY2(text.isRightToLeft(), qPrintable(own[i]));
        }
        // Keeps the loop from passing because it skipped nearly everything, as it would if the
        // variant's texts were mostly falling back to English. The bound may need lowering if many
        // messages are removed.
        QVERIFY(checked > 450);

        const QString share = l10n.shareMessageDownload(QStringLiteral("AB12CD34"), QStringLiteral("https://d.test/app/"),
                                                         QStringLiteral("https://w.test/"));
        // U+2068 opens an isolate whose direction follows its own content, and U+2069 closes it.
        // Both addresses end in "/", so each must lie inside the pair together with its last
        // slash.
        QVERIFY2(share.contains(QStringLiteral(u"\u2068https://d.test/app/\u2069"))
                     && share.contains(QStringLiteral(u"\u2068https://w.test/\u2069")),
                 qPrintable(share));
        QVERIFY(l10n.shareMessageWebsite(QStringLiteral("AB12CD34"), QStringLiteral("https://w.test/"))
                    .contains(QStringLiteral(u"\u2068https://w.test/\u2069")));
        // The two figures and the slash between them share one isolate, which keeps used before
        // limit within a right-to-left line.
        QVERIFY(l10n.monthlyUsageLimitValue(12, 100).contains(QStringLiteral(u"\u206812G/100G\u2069")));
    }

    // QML's singleton is the catalogue C++ reads: the language main() picks
    // reaches every QML text, the keyed lookup included, and an engine going
    // away leaves the catalogue to the next one.
    void qmlAndCppShareOneCatalogue()
    {
        AppLocalizations *catalogue = AppLocalizations::instance();
        // Becomes null if the object is destroyed. The check at the end shows that no engine took
        // ownership of the catalogue and deleted it on going away.
        const QPointer<AppLocalizations> alive(catalogue);
        // The second round is the real test of sharing: a new engine has to find the same living
        // object after the first engine is gone.
        for (int engineRound = 0; engineRound < 2; ++engineRound) {
            QQmlEngine engine;
            const auto root = createQml(engine, R"(QtObject {
                property QtObject catalogue: AppLocalizations
                property string title: AppLocalizations.appTitle
                property string remaining: AppLocalizations.daysRemaining(3)
                property string keyed: AppLocalizations.textOf("daysRemaining", {count: 5})
                property string keyedText: AppLocalizations.textOf("appTitle")
            })");
            QVERIFY(root);
            QCOMPARE(root->property("catalogue").value<QObject *>(), catalogue);
            // Asks the engine for its singleton directly, so the identity is proven for the
            // registered type and not just for the value a binding delivered.
            QCOMPARE(engine.singletonInstance<AppLocalizations *>(qmlTypeId("Lumvaren.L10n", 1, 0, "AppLocalizations")),
                     catalogue);
            QCOMPARE(root->property("remaining").toString(), QStringLiteral("3 days remaining"));
            QCOMPARE(root->property("keyed").toString(), QStringLiteral("5 days remaining"));

            // Switched from C++ while the QML object is alive. The property and the method calls
            // alike must be evaluated again without any help from the QML side; 3 takes the
            // Russian few form and 5 the many form.
            QVERIFY(catalogue->setVariant(QStringLiteral("ru")));
            QCOMPARE(root->property("title").toString(), QStringLiteral("Люмварен"));
            QCOMPARE(root->property("remaining").toString(), QStringLiteral("Осталось 3 дня"));
            QCOMPARE(root->property("keyed").toString(), QStringLiteral("Осталось 5 дней"));
            QCOMPARE(root->property("keyedText").toString(), QStringLiteral("Люмварен"));
            // Needed for the next round, which expects English texts again: init() runs before the
            // whole test and not between the rounds.
            QVERIFY(catalogue->setVariant(QStringLiteral("en")));
        }
        QVERIFY(alive);
    }

    // A caller's mistake is logged once and shows as "?" (a fraction as its
    // whole part), never as a wrapped-around number.
    void faultyArgumentsAreLoggedOnceAndShownPlainly_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariantMap>("args");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("warning"); // empty: none
        // The pattern of a warning about a bad value, filled with the key, the fault and what is
        // shown instead. No two rows use the same key, so a row's warning cannot be one that an
        // earlier row has already raised.
        const QString given = QStringLiteral("Catalogue: \"%1\" was given %2; it shows \"%3\"");
        QTest::newRow("no count") << "serversAvailable" << QVariantMap{} << "? servers available"
                                  << "Catalogue: \"serversAvailable\" was called without {count}; it shows \"?\"";
        QTest::newRow("NaN count") << "logEntries" << QVariantMap{{"count", qQNaN()}} << "? log entries"
                                   << given.arg("logEntries", "nan for {count}, not a finite number", "?");
        // The whole part is kept, so 2.5 shows as 2. The warning names the original value.
        QTest::newRow("fraction") << "daysAgo" << QVariantMap{{"days", 2.5}} << "2d ago"
                                  << given.arg("daysAgo", "2.5 for {days}, not a whole number", "2");
        QTest::newRow("beyond 64 bits") << "daysShort" << QVariantMap{{"days", 1e30}} << "?d"
                                        << given.arg("daysShort", "1e+30 for {days}, too large to show", "?");
        // This is 2^64 - 1, beyond the largest signed 64-bit value; read as signed it would turn
        // into -1. The English unit word shows no number, so the fault is visible in the log only.
        QTest::newRow("unsigned beyond 64 bits")
            << "hoursUnit" << QVariantMap{{"count", std::numeric_limits<quint64>::max()}} << "hours"
            << given.arg("hoursUnit", "18446744073709551615 for {count}, too large to show", "?");
        // A text is not converted even when it reads as a number. The other parameter is sound and
        // appears as usual, so one bad value does not spoil the rest of the message.
        QTest::newRow("text for a number")
            << "monthlyUsageLimitValue" << QVariantMap{{"usedGb", "12"}, {"limitGb", 100}} << "Monthly Usage Limit: ?G/100G"
            << given.arg("monthlyUsageLimitValue", "the QString \"12\" for {usedGb}, not a number", "?");
        QTest::newRow("no text") << "expiresOn" << QVariantMap{} << "Expires on ?"
                                 << "Catalogue: \"expiresOn\" was called without {date}; it shows \"?\"";
        // A null value counts as not given, so the warning has the wording of a missing parameter.
        QTest::newRow("null text") << "promoApplied" << QVariantMap{{"code", QVariant::fromValue(nullptr)}, {"percent", 5}}
                                   << "Applied ? (5% off)" << "Catalogue: \"promoApplied\" was called without {code}; it shows \"?\"";
        // A double without a fraction is accepted as the integer and picks the one form. QML
        // numbers may arrive as doubles, so this must not cause a warning.
        QTest::newRow("whole double") << "daysUnit" << QVariantMap{{"count", 1.0}} << "day" << "";
        // The smallest 64-bit integer has no positive counterpart of the same type, which makes it
        // the edge case for any handling of the sign. It is a valid count and takes the plural
        // without a warning.
        QTest::newRow("lowest integer") << "minutesUnit" << QVariantMap{{"count", std::numeric_limits<qint64>::min()}}
                                        << "minutes" << "";
    }
    void faultyArgumentsAreLoggedOnceAndShownPlainly()
    {
        QFETCH(QString, key);
        QFETCH(QVariantMap, args);
        QFETCH(QString, text);
        QFETCH(QString, warning);
        LogCapture log;
        const AppLocalizations *l10n = AppLocalizations::instance();
        QCOMPARE(l10n->textOf(key, args), text);
        // The same call again: the text must be the same, and the list compared below must still
        // hold one warning at most.
        QCOMPARE(l10n->textOf(key, args), text);
        QCOMPARE(catalogueWarnings(log), warning.isEmpty() ? QStringList{} : QStringList{warning});
    }

    // The same from QML, where a binding may call with nothing or any number.
    void faultyArgumentsFromQml()
    {
        LogCapture log;
        QQmlEngine engine;
        // The last property repeats two of the faults above it. It must add no warning, so the
        // list expected below has three entries for four bindings, in the order in which the
        // properties are declared.
        const auto root = createQml(engine, R"(QtObject {
            property string noCount: AppLocalizations.daysPackage()
            property string notANumber: AppLocalizations.daysRemaining(NaN)
            property string fraction: AppLocalizations.plainNumber(2.5)
            property string again: AppLocalizations.daysPackage() + AppLocalizations.daysRemaining(NaN)
        })");
        QVERIFY(root);
        QCOMPARE(root->property("noCount").toString(), QStringLiteral("? Days Package"));
        QCOMPARE(root->property("notANumber").toString(), QStringLiteral("? days remaining"));
        QCOMPARE(root->property("fraction").toString(), QStringLiteral("2"));
        QCOMPARE(catalogueWarnings(log),
                 (QStringList{
                     QStringLiteral("Catalogue: \"daysPackage\" was called without {days}; it shows \"?\""),
                     QStringLiteral("Catalogue: \"daysRemaining\" was given nan for {count}, not a finite number; it shows \"?\""),
                     QStringLiteral("Catalogue: \"plainNumber\" was given 2.5 for {value}, not a whole number; it shows \"2\""),
                 }));
    }

    void switchingTheLanguageNotifiesOnce()
    {
        AppLocalizations &l10n = *AppLocalizations::instance();
        QSignalSpy changed(&l10n, &AppLocalizations::languageChanged);
        QVERIFY(l10n.setVariant(QStringLiteral("ru")));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(l10n.appTitle(), QStringLiteral("Люмварен"));
        // Choosing the current language succeeds but is no change, so no signal may follow. The
        // unknown "sv" after it is refused and leaves Russian in place; the count of 1 below
        // covers both.
        QVERIFY(l10n.setVariant(QStringLiteral("ru")));
        QVERIFY(!l10n.setVariant(QStringLiteral("sv")));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(l10n.localeName(), QStringLiteral("ru"));

        // The script decides here: Hans leads to the Simplified variant though the region is CN
        // and the variant is named after SG. Coming from Russian this is one more change, which
        // makes two signals.
        l10n.usePreferredLocales({QStringLiteral("zh-Hans-CN")});
        QCOMPARE(l10n.localeName(), QStringLiteral("zh_SG"));
        QCOMPARE(changed.count(), 2);
        l10n.useLanguage(QStringLiteral("ar"));
        QVERIFY(l10n.rightToLeft());
        QCOMPARE(l10n.appTitle(), QStringLiteral("لومفارين"));
    }
};

} // namespace tst_applocalizations_ns

// The .moc include has to stay after the class. TestAppLocalizations carries Q_OBJECT and is
// defined in this source file, so the code that moc generates for it must be compiled here, where
// the class is known.
LUMVAREN_TEST_GUILESS_MAIN(tst_applocalizations_ns::TestAppLocalizations)
#include "tst_applocalizations.moc"
