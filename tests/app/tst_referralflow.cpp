// The whole app in this process against the two local peers: the referral
// page reached from the profile tab by keyboard, each of its tabs opened by
// keyboard and by mouse, every control of the overview reached by Tab with
// its focus ring, the code and a link copied to the clipboard, Escape
// leaving the page. The backend's record shows the overview's one code
// request. Then the poster: saved as a PNG from the page by keyboard and
// through the share panel's Save as PNG, each file read back by sampling
// its QR modules against the encoder's matrix of the poster's link, and the
// panel closed with Escape.
#include "apiprovider.h"
#include "applocalizations.h"
#include "approot.h"
#include "approuter.h"
#include "qrcodeitem.h"
#include "referralposteritem.h"
#include "testmain.h"
#include "wholeappcase.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>

namespace tst_referralflow_ns {

class TestReferralFlow : public QObject, public WholeAppCase
{
    Q_OBJECT

    ApiProvider *api() const { return AppRoot::instance()->apiProvider(); }

    void settled()
    {
        QQuickItem *navigator = find("root-navigator");
        QVERIFY(navigator);
        QTRY_VERIFY_WITH_TIMEOUT(!navigator->property("busy").toBool(), 10000);
    }
    int requests(const char *method, const char *path) const
    {
        int n = 0;
        for (const Json &r : m_peers->recordedRequests())
            n += r.value("method", std::string()) == method && r.value("path", std::string()) == path ? 1 : 0;
        return n;
    }
    void click(QQuickItem *item)
    {
        QVERIFY(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    int currentTab() const
    {
        QQuickItem *page = find("page-referral");
        QObject *screen = page ? page->property("screen").value<QObject *>() : nullptr;
        return screen ? screen->property("currentTab").toInt() : -1;
    }

    QString albumPath() const { return QDir(m_pictures).filePath(QStringLiteral("Lumvaren")); }
    QStringList savedPosters() const
    {
        return QDir(albumPath()).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    }

    // The QR code read back from a saved poster: each module sampled at its
    // centre (the eyes and the logo left out) against the encoder's level H
    // matrix of `link`; the number of modules that disagree, -1 when the
    // file is no image of the poster's size.
    static int wrongModules(const QString &file, const ReferralPoster &poster, const QString &link)
    {
        const QImage png(file);
        const QrCodeItem::Matrix expected = QrCodeItem::encode(link, QrCodeItem::LevelH);
        if (png.isNull() || expected.size == 0 || png.width() != int(std::ceil(poster.width() * 3)))
            return -1;
        const QRectF qr = poster.qrRect();
        const qreal unit = qr.width() / expected.size;
        const QRectF logo = poster.logoRect().adjusted(-unit, -unit, unit, unit);
        const int n = expected.size;
        int wrong = 0;
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                if ((x < 7 && y < 7) || (x >= n - 7 && y < 7) || (x < 7 && y >= n - 7))
                    continue;
                const QPointF centre(qr.x() + (x + 0.5) * unit, qr.y() + (y + 0.5) * unit);
                if (logo.contains(centre))
                    continue;
                const bool dark = qGray(png.pixel(int(centre.x() * 3), int(centre.y() * 3))) < 160;
                wrong += dark != expected.dark(x, y) ? 1 : 0;
            }
        }
        return wrong;
    }

    QString m_pictures;

private slots:
    void initTestCase()
    {
        QVERIFY(startPeers());
        // The desktop gallery's Pictures folder, away from the user's.
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        QVERIFY(!config.isEmpty() && QDir().mkpath(config));
        m_pictures = QDir(config).filePath(QStringLiteral("../pictures"));
        QVERIFY(QDir().mkpath(m_pictures));
        m_pictures = QDir(m_pictures).canonicalPath();
        QFile dirs(QDir(config).filePath(QStringLiteral("user-dirs.dirs")));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_PICTURES_DIR=\"" + m_pictures.toUtf8() + "\"\n");
    }
    void cleanupTestCase() { stopApp(); }

    void referralFromTheProfileTab()
    {
        QVERIFY(startAppOnTheDashboard());
        settled();

        QVERIFY(tabTo("app-shell-tab-profile"));
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/profile"), 10000);
        settled();
        const int codeRequests = requests("GET", "/v1/affiliate");
        QVERIFY(tabTo("profile-referral-entry", 60));
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/referral"), 10000);
        settled();

        // The overview loads the code once, after its first frame.
        QTRY_VERIFY_WITH_TIMEOUT(find("referral-link-site"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(requests("GET", "/v1/affiliate"), codeRequests + 1, 10000);
        const QString code = textOf("referral-code");
        QVERIFY(!code.isEmpty() && code != QStringLiteral("..."));

        // Every control of the header, the tab bar and the code card by Tab, each with its ring.
        for (const char *name : {"referral-back", "referral-refresh", "referral-tab-overview", "referral-tab-rewards",
                                 "referral-tab-network", "referral-tab-earnings", "referral-copy-code", "referral-link-copy"}) {
            QVERIFY2(tabTo(name, 40), name);
            QVERIFY2(showsFocusRing(find(name)), name);
        }

        // Copy by keyboard: the link of the focused (first) row, the short link.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::clipboard()->text().endsWith(QStringLiteral("/13011903/") + code), 5000);
        QVERIFY(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("https://")));
        // And the code by mouse.
        click(find("referral-copy-code"));
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), code, 5000);

        // Each tab by keyboard, then by mouse.
        const char *tabs[] = {"referral-tab-overview", "referral-tab-rewards", "referral-tab-network", "referral-tab-earnings"};
        for (int i = 3; i >= 0; --i) {
            QVERIFY(tabTo(tabs[i], 40));
            QTest::keyClick(window(), Qt::Key_Space);
            QTRY_COMPARE_WITH_TIMEOUT(currentTab(), i, 5000);
        }
        for (int i = 0; i < 4; ++i) {
            click(find(tabs[i]));
            QTRY_COMPARE_WITH_TIMEOUT(currentTab(), i, 5000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(find("earnings-stats"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(requests("POST", "/v1/commission") >= 1, 10000);
        // The swipe has come to rest on the last tab.
        QObject *list = find("referral-swipe")->property("contentItem").value<QObject *>();
        QVERIFY(list);
        QTRY_COMPARE_WITH_TIMEOUT(list->property("contentX").toReal(), 3 * list->property("width").toReal(), 5000);
        shoot(QStringLiteral("referral-earnings-running"));

        // Escape leaves the page.
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/profile"), 10000);
    }

    void posterSavedAsPngAndReadBack()
    {
        QVERIFY(window());
        AppRouter::instance()->push(QStringLiteral("/referral"));
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/referral"), 10000);
        settled();
        QTRY_VERIFY_WITH_TIMEOUT(find("referral-poster") && find("referral-link-short"), 20000);
        auto *posterItem = qobject_cast<ReferralPosterItem *>(find("referral-poster"));
        QVERIFY(posterItem);
        const QString code = textOf("referral-code");
        const QString link = posterItem->link();
        QVERIFY2(link.endsWith(QStringLiteral("/13011903/") + code), qPrintable(link));

        // The poster, its share row and the rows' share buttons by Tab, each with its ring.
        for (const char *name : {"referral-link-share", "referral-poster", "referral-poster-share"}) {
            QVERIFY2(tabTo(name, 60), name);
            QQuickItem *item = find(name);
            const QList<QQuickItem *> rings = item->findChildren<QQuickItem *>();
            const bool ring = showsFocusRing(item) || std::any_of(rings.cbegin(), rings.cend(), [](QQuickItem *i) {
                return QString::fromLatin1(i->metaObject()->className()).startsWith(QLatin1String("FocusRing")) && i->isVisible();
            });
            QVERIFY2(ring, name);
        }

        // Return on the poster saves it (one step back from its share row).
        QVERIFY(find("referral-poster-share")->hasActiveFocus());
        QTest::keyClick(window(), Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(find("referral-poster")->hasActiveFocus());
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(savedPosters().size(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_messages.contains(QStringLiteral("QR code saved to gallery")), 10000);
        const QString first = savedPosters().constFirst();
        QVERIFY2(first.startsWith(QStringLiteral("lumvaren_referral_") + code + u'_'), qPrintable(first));
        QCOMPARE(wrongModules(QDir(albumPath()).filePath(first), posterItem->poster(), link), 0);

        // Share: the panel offers Save as PNG, which writes the shared file.
        QVERIFY(tabTo("referral-poster-share", 2));
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(find("share-panel-save"), 10000);
        QCOMPARE(textOf("share-panel-file"), QStringLiteral("lumvaren_referral_") + code + QStringLiteral(".png"));
        QCOMPARE(textOf("share-panel-text"), link);
        shoot(QStringLiteral("referral-share-panel-running"));
        find("share-panel-save")->forceActiveFocus();
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!find("share-panel"), 10000);
        const QString shared = QDir(albumPath()).filePath(QStringLiteral("lumvaren_referral_") + code + QStringLiteral(".png"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(shared), 10000);
        QCOMPARE(wrongModules(shared, posterItem->poster(), link), 0);

        // A link row's share (reached by Tab above) opens the panel with the
        // text; Escape closes it.
        find("referral-link-share")->forceActiveFocus();
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(find("share-panel-copy"), 10000);
        QVERIFY(!find("share-panel-save"));
        QCOMPARE(textOf("share-panel-text"), QStringLiteral("Referral Code: ") + code + u'\n' + link);
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!find("share-panel"), 10000);
        QCOMPARE(savedPosters().size(), 2);
        QCOMPARE(AppRouter::instance()->path(), QStringLiteral("/referral"));
    }
};

} // namespace tst_referralflow_ns

LUMVAREN_TEST_MAIN(tst_referralflow_ns::TestReferralFlow)
#include "tst_referralflow.moc"
