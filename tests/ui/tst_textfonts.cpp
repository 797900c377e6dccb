/*
 * Checks which Noto families each language variant puts first, and which families then really draw
 * the text. The list tests hand TextFonts::familiesFor their own set of available families, so
 * they need no installed fonts. The drawing tests call followLanguage, switch the variant on the
 * shared AppLocalizations object, lay out a string and read the families back from its glyph runs;
 * they skip when the expected family is not installed.
 */
#include "applocalizations.h"
#include "testmain.h"
#include "textfonts.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>

namespace tst_textfonts_ns {

namespace {

// The families that actually draw `text` in the application font.
QStringList familiesDrawing(const QString &text)
{
    // Glyph runs exist only for laid-out lines, so one line is created before they are read. They
    // carry the fonts chosen after fallback, not just the family that was asked for.
    QTextLayout layout(text, QGuiApplication::font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        // Text of mixed scripts gives several runs, so a family is kept once, in order of first
        // use.
        if (!families.contains(run.rawFont().familyName()))
            families << run.rawFont().familyName();
    }
    return families;
}

// A Qt message handler is a plain function and cannot capture a local list, so the messages are
// gathered here.
QStringList g_messages;
void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages << message;
}

} // namespace

class TestTextFonts : public QObject
{
    Q_OBJECT
private slots:
    // Runs after each data row, even a failed one, so the process-wide variant does not leak into
    // the next.
    void cleanup() { AppLocalizations::instance()->setVariant(QStringLiteral("en")); }

    void namesTheFamilyOfEachScriptFirst_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QStringList>("families");
        QTest::newRow("en") << "en" << QStringList{"Noto Sans", "Noto Sans Arabic"};
        QTest::newRow("zh") << "zh" << QStringList{"Noto Sans CJK TC", "Noto Sans", "Noto Sans Arabic"};
        QTest::newRow("zh_SG") << "zh_SG" << QStringList{"Noto Sans CJK SC", "Noto Sans", "Noto Sans Arabic"};
        QTest::newRow("ja") << "ja" << QStringList{"Noto Sans CJK JP", "Noto Sans", "Noto Sans Arabic"};
        QTest::newRow("ko") << "ko" << QStringList{"Noto Sans CJK KR", "Noto Sans", "Noto Sans Arabic"};
        QTest::newRow("hi") << "hi" << QStringList{"Noto Sans Devanagari", "Noto Sans", "Noto Sans Arabic"};
        QTest::newRow("km") << "km" << QStringList{"Noto Sans Khmer", "Noto Sans", "Noto Sans Arabic"};
        // Arabic already leads here, so it is not repeated at the end and the list has two entries
        // instead of three.
        QTest::newRow("ur") << "ur" << QStringList{"Noto Sans Arabic", "Noto Sans"};
    }
    void namesTheFamilyOfEachScriptFirst()
    {
        QFETCH(QString, variant);
        QFETCH(QStringList, families);
        // All four CJK families are on offer, so the result shows that just the variant's own one
        // is picked.
        const QStringList everything{"Noto Sans", "Noto Sans Arabic", "Noto Sans CJK JP", "Noto Sans CJK KR",
                                     "Noto Sans CJK SC", "Noto Sans CJK TC", "Noto Sans Devanagari", "Noto Sans Khmer"};
        QCOMPARE(TextFonts::familiesFor(variant, everything), families);
        // A family the system lacks is left out.
        QCOMPARE(TextFonts::familiesFor(variant, {QStringLiteral("Noto Sans")}), QStringList{"Noto Sans"});
    }

    // The font that draws a Han character follows the Chinese, Japanese or
    // Korean variant, and a language switch.
    void drawsHanInTheFormsOfTheVariant_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("family");
        QTest::newRow("zh") << "zh" << "Noto Sans CJK TC";
        QTest::newRow("zh_SG") << "zh_SG" << "Noto Sans CJK SC";
        QTest::newRow("ja") << "ja" << "Noto Sans CJK JP";
        QTest::newRow("ko") << "ko" << "Noto Sans CJK KR";
    }
    void drawsHanInTheFormsOfTheVariant()
    {
        QFETCH(QString, variant);
        QFETCH(QString, family);
        if (!QFontDatabase::families().contains(family))
            QSKIP("The Noto CJK fonts are not installed");
        TextFonts::followLanguage();
        QVERIFY(AppLocalizations::instance()->setVariant(variant));
        // One character gives one family, so a fallback to another CJK font fails the comparison.
        QCOMPARE(familiesDrawing(QStringLiteral("骨")), QStringList{family});
    }

    // Devanagari and Khmer are shaped by a font that has their tables, with
    // nothing logged about missing OpenType support.
    void shapesComplexScriptsWithoutWarnings_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("family");
        QTest::newRow("hi") << "hi" << "सेवा शुरू नहीं हो सकी" << "Noto Sans Devanagari";
        QTest::newRow("km") << "km" << "មិន\u200bអាច\u200bចាប់ផ្ដើម\u200bសេវា" << "Noto Sans Khmer";
    }
    void shapesComplexScriptsWithoutWarnings()
    {
        QFETCH(QString, variant);
        QFETCH(QString, text);
        QFETCH(QString, family);
        if (!QFontDatabase::families().contains(family))
            QSKIP("The Noto script fonts are not installed");
        TextFonts::followLanguage();
        QVERIFY(AppLocalizations::instance()->setVariant(variant));
        // The handler is in place for the layout alone and is put back before the checks, since a
        // failing check returns from the test at once.
        g_messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collect);
        const QStringList drawing = familiesDrawing(text + QStringLiteral(" 12 Mbps"));
        qInstallMessageHandler(previous);
        // The Latin suffix may be drawn by another family, so the script's family only has to be
        // among those found.
        QVERIFY2(drawing.contains(family), qPrintable(drawing.join(u',')));
        QCOMPARE(g_messages.filter(QStringLiteral("OpenType")), QStringList());
    }
};

} // namespace tst_textfonts_ns

LUMVAREN_TEST_MAIN(tst_textfonts_ns::TestTextFonts)
#include "tst_textfonts.moc"
