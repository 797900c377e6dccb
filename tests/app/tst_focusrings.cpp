// The whole app in this process against the two local peers, by keyboard:
// every page the shell reaches, Tab by Tab, on the desktop, at a phone's
// width and mirrored, and each control's focus ring shows whole. A ring stands a little outside its control, and a scrolling
// row, a list or a page that clips too tightly cuts it although the control
// itself shows whole.
#include "apiprovider.h"
#include "apiservice.h"
#include "applocalizations.h"
#include "approot.h"
#include "testmain.h"
#include "wholeappcase.h"

namespace tst_focusrings_ns {

class TestFocusRings : public QObject, protected WholeAppCase
{
    Q_OBJECT

    bool settled()
    {
        QQuickItem *navigator = find("root-navigator");
        return navigator && QTest::qWaitFor([&] { return !navigator->property("busy").toBool(); }, 10000);
    }

    // Tab once round what has the keyboard (at most `presses` keys): every
    // control reached that is out of sight or whose ring is cut.
    QStringList faultsOnATabRound(int presses)
    {
        QStringList faults;
        QList<QQuickItem *> seen;
        for (int i = 0; i < presses; ++i) {
            QTest::keyClick(window(), Qt::Key_Tab);
            QQuickItem *control = focused();
            if (!control || seen.contains(control))
                break;
            seen << control;
            // A list or page may still be scrolling to it, or an entrance
            // moving it: look again once it stands still.
            if (!shownWhole(control) || !ringCutBy(control).isEmpty())
                QTest::qWait(400);
            if (!shownWhole(control))
                faults << QStringLiteral("%1 (out of sight)").arg(control->objectName());
            else if (const QString cut = ringCutBy(control); !cut.isEmpty())
                faults << QStringLiteral("%1 (cut by %2)").arg(control->objectName(), cut);
        }
        if (seen.isEmpty())
            faults << QStringLiteral("Tab reached nothing");
        return faults;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(startPeers());
        QVERIFY(startAppOnTheDashboard());
        // Lists with rows in them: an order and a support ticket.
        QVERIFY(!QCoro::waitFor(createPendingOrder()).isEmpty());
        QCoro::waitFor(ApiService::instance().createTicket(QStringLiteral("Slow in the evening"),
                                                           QStringLiteral("Speeds drop after 8 pm.")));
    }
    void cleanupTestCase() { stopApp(); }

    void everyRingShowsWhole_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("tab"); // a tab of the shell, or a page on top
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("language");
        struct Page
        {
            const char *name;
            const char *path;
            bool tab;
        };
        const Page pages[] = {
            {"dashboard", "/dashboard", true}, {"shop", "/shop", true},         {"profile", "/profile", true},
            {"orders", "/order", false},       {"devices", "/device", false},   {"wallet", "/wallet", false},
            {"referral", "/referral", false},  {"notices", "/notices", false},  {"support", "/support", false},
            {"account", "/user", false},       {"register", "/register", false}, {"login", "/login", false},
        };
        // The desktop window, a phone's width with the shell's bottom bar,
        // and the phone mirrored (Arabic).
        const struct
        {
            int width;
            const char *language;
        } views[] = {{1280, "en"}, {390, "en"}, {390, "ar"}};
        for (const auto &view : views) {
            for (const Page &page : pages)
                QTest::addRow("%s at %d, %s", page.name, view.width, view.language)
                    << QString::fromLatin1(page.path) << page.tab << view.width << QString::fromLatin1(view.language);
        }
    }
    void everyRingShowsWhole()
    {
        QFETCH(QString, path);
        QFETCH(bool, tab);
        QFETCH(int, width);
        QFETCH(QString, language);
        window()->setWidth(width);
        AppLocalizations::instance()->useLanguage(language);
        QCOMPARE(AppLocalizations::instance()->property("rightToLeft").toBool(), language == QLatin1String("ar"));
        AppRouter *router = AppRouter::instance();
        QVERIFY(router->go(QStringLiteral("/dashboard")));
        QVERIFY(settled());
        QVERIFY(tab ? router->go(path) : router->push(path));
        QTRY_COMPARE_WITH_TIMEOUT(router->path(), path, 10000);
        QVERIFY(settled());
        QTest::qWait(500); // the page's first answers and its entrance

        // Once round the page's controls (and the shell's).
        const QStringList faults = faultsOnATabRound(80);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral(", "))));
    }

    // The sheets and dialogs the pages open, by keyboard: Tab stays inside
    // them, and every ring there shows whole too.
    void everyRingInASheetShowsWhole_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("opener");
        QTest::addColumn<int>("width");
        const struct
        {
            const char *name;
            const char *path;
            const char *opener;
        } sheets[] = {
            {"route mode", "/dashboard", "route-mode-info"},
            {"plan", "/shop", "product-card-button"},
            {"language", "/profile", "profile-language-button"},
            {"rating", "/profile", "profile-rate-speed-entry"},
            {"logout", "/profile", "profile-logout"},
        };
        for (const int width : {1280, 390}) {
            for (const auto &sheet : sheets)
                QTest::addRow("%s at %d", sheet.name, width)
                    << QString::fromLatin1(sheet.path) << QString::fromLatin1(sheet.opener) << width;
        }
    }
    void everyRingInASheetShowsWhole()
    {
        QFETCH(QString, path);
        QFETCH(QString, opener);
        QFETCH(int, width);
        window()->setWidth(width);
        AppLocalizations::instance()->useLanguage(QStringLiteral("en"));
        AppRouter *router = AppRouter::instance();
        QVERIFY(router->go(path));
        QTRY_COMPARE_WITH_TIMEOUT(router->path(), path, 10000);
        QVERIFY(settled());
        const QByteArray openerName = opener.toLatin1();
        QTRY_VERIFY_WITH_TIMEOUT(find(openerName.constData()) != nullptr, 10000);
        QVERIFY(tabTo(openerName.constData(), 80));
        QQuickItem *page = focused();
        QTest::keyClick(window(), Qt::Key_Space);
        // Focus moves into the sheet once it is open.
        QTRY_VERIFY_WITH_TIMEOUT(focused() && focused() != page && !holds(find("root-navigator"), focused()), 5000);
        QTest::qWait(400); // the sheet's entrance

        const QStringList faults = faultsOnATabRound(40);
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(holds(find("root-navigator"), focused()), 5000);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral(", "))));
    }
};

} // namespace tst_focusrings_ns

LUMVAREN_TEST_MAIN(tst_focusrings_ns::TestFocusRings)

#include "tst_focusrings.moc"
