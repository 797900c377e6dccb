// The list of the first screen's fonts kept between starts: what it reads
// back from a file that is not what it wrote, what it collects from a
// window, and the fonts it makes ahead.
#include "startupfonts.h"
#include "testmain.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

namespace tst_startupfonts_ns {

namespace {

QString describe(const QString &family, int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font.toString();
}

// A family this machine has.
QString installedFamily()
{
    const QStringList families = QFontDatabase::families();
    return families.contains(QStringLiteral("Noto Sans")) ? QStringLiteral("Noto Sans") : families.value(0);
}

} // namespace

class TestStartupFonts : public QObject
{
    Q_OBJECT
private slots:
    void readsBackOnlyFontDescriptions_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("expected");
        const QString a = describe(QStringLiteral("Noto Sans"), 13);
        const QString b = describe(QStringLiteral("Font Awesome 6 Free"), 18, QFont::Black);
        const QByteArray ab = (a + u'\n' + b + u'\n').toUtf8();
        QTest::newRow("as written") << ab << QStringList{a, b};
        QTest::newRow("a line twice, blank lines, spaces")
            << ("\n  " + a.toUtf8() + "  \n\n" + a.toUtf8() + "\n" + b.toUtf8()) << QStringList{a, b};
        QTest::newRow("not fonts") << QByteArray("SECRET-token\n,,,,\n\x01\x02\xff\xfe\n") << QStringList{};
        QTest::newRow("a line far too long")
            << (QByteArray("Noto Sans") + QByteArray(4000, ',') + "\n" + ab) << QStringList{a, b};
        QTest::newRow("a size no screen uses")
            << (describe(QStringLiteral("Noto Sans"), 90000).toUtf8() + "\n" + a.toUtf8()) << QStringList{a};
        QTest::newRow("empty") << QByteArray() << QStringList{};
        const QString fallingBack = a + QStringLiteral("\tNoto Sans Arabic\tSans Serif");
        QTest::newRow("with the families it falls back on") << (fallingBack + u'\n' + b).toUtf8()
                                                            << QStringList{fallingBack, b};
        QTest::newRow("an empty family") << (a + QStringLiteral("\t\tSans Serif\n") + b).toUtf8() << QStringList{b};
        QTest::newRow("more families than a font falls back on")
            << (a + QStringLiteral("\tx").repeated(20) + u'\n' + b).toUtf8() << QStringList{b};
    }

    void readsBackOnlyFontDescriptions()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("startup-fonts"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QCOMPARE(StartupFonts(path).load(), expected);
    }

    void keepsAtMostItsShareAndNothingWhenItCannotWrite()
    {
        QTemporaryDir dir;
        QVERIFY(StartupFonts(dir.filePath(QStringLiteral("none"))).load().isEmpty());

        QStringList many;
        for (int size = 8; many.size() < StartupFonts::kMaxFonts + 10; ++size)
            many.append(describe(QStringLiteral("Noto Sans"), size));
        const StartupFonts fonts(dir.filePath(QStringLiteral("sub/startup-fonts")));
        QVERIFY(fonts.save(many));
        QCOMPARE(fonts.load(), many.mid(0, StartupFonts::kMaxFonts));
        // A much longer file is read only as far as the list can reach.
        QFile file(fonts.file());
        QVERIFY(file.open(QIODevice::Append));
        file.write(QByteArray(8 << 20, 'x'));
        file.close();
        QCOMPARE(fonts.load(), many.mid(0, StartupFonts::kMaxFonts));

        // Where a file stands in for the folder, nothing is written.
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!StartupFonts(dir.filePath(QStringLiteral("blocker/startup-fonts"))).save(many));

        QCOMPARE(StartupFonts::merged({many[0], many[1]}, {many[1], many[2], many[0]}),
                 (QStringList{many[0], many[1], many[2]}));
    }

    // The texts on show, each font once, in the order of the tree; hidden
    // texts (and those under a hidden item) lay out nothing on the screen.
    void collectsTheFontsOfTheVisibleTexts()
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(import QtQuick
Item {
    Text { text: "a"; font.pixelSize: 13 }
    Text { text: "b"; font.pixelSize: 13 }
    Text { text: "hidden"; font.pixelSize: 40; visible: false }
    Item { visible: false; Text { text: "under a hidden item"; font.pixelSize: 41 } }
    Column {
        TextInput { text: "c"; font.pixelSize: 17; font.bold: true }
        TextEdit { text: "d"; font.pixelSize: 19 }
        Rectangle { width: 4; height: 4 }
    }
})", QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        const QStringList fonts = StartupFonts::collect(qobject_cast<QQuickItem *>(root.get()));
        QCOMPARE(fonts.size(), 3);
        QFont first, second, third;
        QVERIFY(first.fromString(fonts[0]) && second.fromString(fonts[1]) && third.fromString(fonts[2]));
        QCOMPARE(first.pixelSize(), 13);
        QCOMPARE(second.pixelSize(), 17);
        QVERIFY(second.bold());
        QCOMPARE(third.pixelSize(), 19);
        QVERIFY(StartupFonts::collect(nullptr).isEmpty());
    }

    // A kept line gives back the very font the text laid out, with every
    // family it falls back on: the font cache finds an engine made ahead only
    // for an equal font. Theme fonts get their fallbacks from the
    // application's font.
    void aKeptLineGivesBackTheTextsFont()
    {
        const QStringList installed = QFontDatabase::families();
        if (installed.size() < 3)
            QSKIP("fewer than three fonts on this machine");
        const QFont appFont = QGuiApplication::font();
        QFont fallingBack = appFont;
        fallingBack.setFamilies(installed.mid(0, 3));
        QGuiApplication::setFont(fallingBack);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(import QtQuick
Column {
    Text { text: "theme"; font.pixelSize: 15; font.weight: Font.DemiBold }
    Text { text: "own"; font.family: "Only This"; font.pixelSize: 12 }
})", QUrl());
        std::unique_ptr<QObject> root(component.create());
        QGuiApplication::setFont(appFont);
        QVERIFY2(root, qPrintable(component.errorString()));
        const auto *column = qobject_cast<QQuickItem *>(root.get());
        const QStringList fonts = StartupFonts::collect(column);
        QCOMPARE(fonts.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const QFont laidOut = column->childItems().at(i)->property("font").value<QFont>();
            const std::optional<QFont> kept = StartupFonts::fontOf(fonts[i]);
            QVERIFY(kept);
            QCOMPARE(kept->families(), laidOut.families());
            QVERIFY(*kept == laidOut);
        }
        QCOMPARE(StartupFonts::fontOf(fonts[0])->families(), installed.mid(0, 3));
        QVERIFY(!StartupFonts::fontOf(QStringLiteral("not a font")));
    }

    // One font per call, whatever the line holds, then common letters in
    // each text font; the fonts stay referenced until released.
    void makesOneFontPerCall()
    {
        const QString family = installedFamily();
        if (family.isEmpty())
            QSKIP("no fonts on this machine");
        const QStringList fonts{describe(family, 13), describe(QStringLiteral("No Such Family SECRET-x"), 13),
                                QStringLiteral("not a font"), describe(family, 15, QFont::Bold)};
        StartupFonts maker(QStringLiteral("unused"));
        for (int call = 1; call <= 4; ++call) {
            QVERIFY(maker.makeNext(fonts));
            QCOMPARE(maker.made(), call);
        }
        // Two of the four are fonts this machine has: letters laid out in
        // each, a piece per call, then nothing is left to do.
        QCOMPARE(maker.readied(), 0);
        int pieces = 1;
        while (maker.makeNext(fonts) && pieces < 100)
            ++pieces;
        QVERIFY(pieces > 2 && pieces < 100);
        QVERIFY(pieces % 2 == 0);
        QCOMPARE(maker.readied(), 4);
        QVERIFY(!maker.makeNext(fonts));
        QCOMPARE(maker.made(), 4);
        maker.release();
        QCOMPARE(maker.made(), 0);
        QVERIFY(!maker.makeNext({}));
    }
};

} // namespace tst_startupfonts_ns

LUMVAREN_TEST_MAIN(tst_startupfonts_ns::TestStartupFonts)
#include "tst_startupfonts.moc"
