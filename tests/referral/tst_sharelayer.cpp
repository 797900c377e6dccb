// The sharing layer's own rules: the platforms' share addresses with their
// texts percent-encoded, the file names a code may give, and the desktop
// gallery's folder (two saves, a read-only folder, names that try to leave
// the album).
#include "desktopshareservice.h"
#include "foldergallery.h"
#include "socialshare.h"
#include "taskrunner.h"
#include "testmain.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

namespace tst_sharelayer_ns {

// Checks the sharing code from the plain text it builds up to the files it writes and the panel it
// offers. The address and file name tests are table driven, each _data slot feeding the slot of
// the same name, and need no folder or event loop. The gallery and panel tests work on real files
// in a fresh temporary folder and wait for coroutines to finish. The panel test builds on the
// other parts, since its poster name comes from SocialShare and its image goes through
// FolderGallery.
class TestShareLayer : public QObject
{
    Q_OBJECT

    template<typename T>
    static T run(QCoro::Task<T> task)
    {
        // waitFor turns the event loop until the task ends, so queued calls and timers still run
        // meanwhile. The result is held in a local, so T cannot be void.
        auto out = QCoro::waitFor(std::move(task));
        return out;
    }

private slots:
    void addressesEncodeTheirTexts_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("blank") << "a b" << "a%20b";
        QTest::newRow("ampersand") << "a&b" << "a%26b";
        QTest::newRow("question mark") << "a?b" << "a%3Fb";
        QTest::newRow("line break") << "a\nb" << "a%0Ab";
        // These marks must pass through unescaped, while the blank, the ampersand and the question
        // mark in the rows above must not.
        QTest::newRow("plain marks") << "(it's)!~*" << "(it's)!~*";
        // One character becomes two escapes because the encoding works on UTF-8 bytes: U+00E9 is
        // C3 A9.
        QTest::newRow("non-latin") << QString::fromUtf8("é") << "%C3%A9";
    }
    void addressesEncodeTheirTexts()
    {
        QFETCH(QString, message);
        QFETCH(QString, encoded);
        const auto whatsapp = SocialShare::platform(QStringLiteral("whatsapp"));
        QVERIFY(whatsapp);
        const QUrl address = SocialShare::address(*whatsapp, message, QString(), QString());
        QCOMPARE(address.toString(QUrl::FullyEncoded), QStringLiteral("https://wa.me/?text=") + encoded);
        // The query keeps its keys whatever the message holds.
        const QUrl telegram = SocialShare::address(*SocialShare::platform(QStringLiteral("telegram")), message,
                                                   QStringLiteral("https://s.example/1?x=y&z"), QString());
        const QUrlQuery query(telegram);
        // Both the shared link and the "a&b" row carry an ampersand. Left raw, that row would
        // split into four items (url, z, text, b) instead of two.
        QCOMPARE(query.queryItems().size(), 2);
        QCOMPARE(query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded), QStringLiteral("https://s.example/1?x=y&z"));
        QCOMPARE(query.queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded), message);
        QCOMPARE(telegram.host(), QStringLiteral("t.me"));
        QVERIFY(!SocialShare::platform(QStringLiteral("myspace")));
    }

    void fileNamesKeepTheCodeInItsPart_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("poster");
        QTest::newRow("plain") << "AB12-x_y" << "lumvaren_referral_AB12-x_y.png";
        // Dots, slash and blank are dropped, not replaced, so "../a b" shrinks to "ab".
        QTest::newRow("path and blank") << "../a b" << "lumvaren_referral_ab.png";
        // A code with nothing usable left still gives a valid name, with an empty code part.
        QTest::newRow("loading") << "..." << "lumvaren_referral_.png";
        QTest::newRow("slashes") << "a/b\\c" << "lumvaren_referral_abc.png";
    }
    void fileNamesKeepTheCodeInItsPart()
    {
        QFETCH(QString, code);
        QFETCH(QString, poster);
        QCOMPARE(SocialShare::posterFileName(code), poster);
        // The second argument is a time in milliseconds that ends the name, so two saves of one
        // code get different names. No extension follows it.
        const QString saved = SocialShare::galleryName(code, 1735689600123);
        QVERIFY(saved.endsWith(QStringLiteral("_1735689600123")));
        // Cuts out the code part: 18 is the length of "lumvaren_referral_" and 14 that of
        // "_1735689600123". For "a/b\c" this should leave "abc". A change to the prefix or to the
        // number of digits must be followed here.
        const QString codePart = saved.mid(18, saved.size() - 18 - 14);
        QVERIFY2(!codePart.contains(u'/') && !codePart.contains(u'.') && !codePart.contains(u' '), qPrintable(saved));
    }

    void galleryFolder()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        FolderGallery gallery(root.path());
        QVERIFY(run(gallery.hasAccess()));
        // Not a real image: the gallery is expected to store the bytes as given, without decoding
        // them.
        const QByteArray png("\x89PNG-bytes");
        QString why;
        const auto first = run(gallery.save(png, SocialShare::galleryName(QStringLiteral("C1"), 1000), QStringLiteral("Lumvaren"), &why));
        const auto second = run(gallery.save(png, SocialShare::galleryName(QStringLiteral("C1"), 1001), QStringLiteral("Lumvaren"), &why));
        QVERIFY(first && second && *first != *second);
        // galleryName gives no extension, so finding both files under *.png also shows that save
        // adds it.
        QCOMPARE(QDir(root.filePath(QStringLiteral("Lumvaren"))).entryList({QStringLiteral("*.png")}).size(), 2);
        QFile saved(*first);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), png);
        // The same name again does not replace the first image.
        const auto again = run(gallery.save(png, SocialShare::galleryName(QStringLiteral("C1"), 1000), QStringLiteral("Lumvaren"), &why));
        // Same code and same time as the first save, so the name collides. The save must still
        // succeed, under another path.
        QVERIFY(again && *again != *first);
        // Names cannot leave the album.
        const auto escaped = run(gallery.save(png, QStringLiteral("../../evil"), QStringLiteral("../x"), &why));
        QVERIFY(escaped);
        QVERIFY2(QFileInfo(*escaped).absolutePath().startsWith(QDir(root.path()).absolutePath()), qPrintable(*escaped));
        // A name of nothing but two dots is refused, unlike the longer one above, which is
        // accepted in a changed form.
        QVERIFY(!run(gallery.save(png, QStringLiteral(".."), QStringLiteral("Lumvaren"), &why)));
    }

    // A Pictures folder that cannot take the album (here a file stands
    // where the folder would be, which stops root as well).
    void unwritableFolderHasNoAccess()
    {
        QTemporaryDir dir;
        const QString blocked = dir.filePath(QStringLiteral("Pictures"));
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        FolderGallery gallery(blocked);
        QVERIFY(!run(gallery.hasAccess()));
        // Asking for access cannot help on the desktop when the folder is blocked, so the answer
        // stays the same as for hasAccess.
        QVERIFY(!run(gallery.requestAccess()));
        QString why;
        QVERIFY(!run(gallery.save(QByteArray("png"), QStringLiteral("x"), QStringLiteral("Lumvaren"), &why)));
        // A failed save must fill in the reason as well as return an empty result.
        QVERIFY(!why.isEmpty());
    }

    // The desktop's panel: Copy and Save as PNG share, closing dismisses,
    // no panel host fails.
    void desktopPanel()
    {
        QTemporaryDir root;
        auto gallery = std::make_shared<FolderGallery>(root.path());
        DesktopShareService service(gallery);
        ShareItem text;
        text.text = QStringLiteral("Referral Code: AB12\nhttps://lumvaren.example/r/AB12");
        // Has to come before the first connect below: with nothing connected to panelRequested
        // there is no panel, and share fails at once instead of waiting for an answer.
        QCOMPARE(QCoro::waitFor(service.share(text)), ShareOutcome::failed);

        QList<int> shown;
        QString shownText;
        // Stays connected for the rest of the test and records each panel, next to the single-shot
        // handlers that play the user.
        connect(&service, &DesktopShareService::panelRequested, this,
                [&](int id, const QString &t, bool, const QString &) { shown << id; shownText = t; });
        // Close: dismissed.
        connect(&service, &DesktopShareService::panelRequested, this, [&](int id) {
            // The answer is queued so that it arrives from the event loop, once share has emitted
            // its signal and is waiting. Single shot matters too: a handler left connected would
            // also close the panels of the later steps.
            QMetaObject::invokeMethod(&service, [&service, id] { service.close(id); }, Qt::QueuedConnection);
        }, Qt::SingleShotConnection);
        QCOMPARE(QCoro::waitFor(service.share(text)), ShareOutcome::dismissed);
        QCOMPARE(shownText, text.text);

        // Copy: the text goes to the clipboard.
        connect(&service, &DesktopShareService::panelRequested, this, [&](int id) {
            QMetaObject::invokeMethod(&service, [&service, id] { service.copy(id); }, Qt::QueuedConnection);
        }, Qt::SingleShotConnection);
        QCOMPARE(QCoro::waitFor(service.share(text)), ShareOutcome::shared);
        QCOMPARE(QGuiApplication::clipboard()->text(), text.text);

        // Save as PNG: the poster lands in the album under its file name.
        QImage image(30, 30, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        ShareItem poster;
        poster.text = QStringLiteral("https://lumvaren.example/r/AB12");
        poster.fileBytes = png;
        poster.fileName = SocialShare::posterFileName(QStringLiteral("AB12"));
        poster.mimeType = QStringLiteral("image/png");
        connect(&service, &DesktopShareService::panelRequested, this, [&](int id) {
            QMetaObject::invokeMethod(&service, [&service, id] { service.saveImage(id); }, Qt::QueuedConnection);
        }, Qt::SingleShotConnection);
        // The outcome is shared once the image is saved, so the file can be checked right after.
        QCOMPARE(QCoro::waitFor(service.share(poster)), ShareOutcome::shared);
        // posterFileName already ends in .png, and the extension must not be added a second time.
        QVERIFY(QFile::exists(QDir(root.path()).filePath(QStringLiteral("Lumvaren/lumvaren_referral_AB12.png"))));
        // Three panels: closed, copied and saved. The first share, which failed, came before the
        // recorder was connected.
        QCOMPARE(shown.size(), 3);
    }
};

} // namespace tst_sharelayer_ns

// The class has Q_OBJECT in a .cpp file, so its moc output must be included below; without it the
// meta-object is missing at link time.
LUMVAREN_TEST_MAIN(tst_sharelayer_ns::TestShareLayer)
#include "tst_sharelayer.moc"
