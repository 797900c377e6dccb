/*
 * Tests the small UI services without opening a window: icon glyphs, currency prefixes, tap
 * limits, the message area, user helpers and the entrance animation. Timed tests create a
 * FakeClock before the object under test and move time by hand, so limits are checked to the
 * millisecond without waiting. The tap, currency and messenger tests build their own object
 * instead of using the shared instance, so state from one row does not reach the next. A messenger
 * needs an attached host before it shows anything; without one, the message goes to the log.
 */
#include "appicons.h"
#include "apptheme.h"
#include "entranceanimation.h"
#include "fakeclock.h"
#include "haptics.h"
#include "korrinmessenger.h"
#include "logcapture.h"
#include "tapguard.h"
#include "testmain.h"
#include "uihelpers.h"

#include <QRawFont>
#include <QSignalSpy>
#include <QTest>

namespace tst_uikit_ns {

using namespace std::chrono_literals;

namespace {

// The property is a QVariant so that a row can also hold a number or nothing at all, which a
// QString property could not.
class UserState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant username MEMBER m_username)
public:
    QVariant m_username;
};

} // namespace

class TestUiKit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The icon tests look glyphs up by font family, so the fonts must be registered first. A
        // failure here stops the whole run of this class.
        QVERIFY(AppIcons::loadFonts());
    }

    // Every icon resolves, through the family and weight QML uses, to a face
    // of its own style that holds the glyph: no icon draws as an empty box.
    void everyIconHasItsGlyph()
    {
        const auto icons = AppIcons::allIcons();
        // Guards the loop below: with an empty list it would pass without checking a single icon.
        QVERIFY(icons.size() >= 80);
        for (const auto &[name, glyph] : icons) {
            // Font matching falls back to some other face when the family or weight is missing, so
            // a valid raw font alone proves little. The family and weight checks below tell
            // whether the intended face was found.
            const QRawFont raw = QRawFont::fromFont(glyph.font(32));
            QVERIFY2(raw.isValid(), qPrintable(name));
            QVERIFY2(raw.supportsCharacter(glyph.codePoint), qPrintable(name + " has no glyph"));
            const bool brands = glyph.style == IconGlyph::Style::brands;
            QVERIFY2(raw.familyName().contains(brands ? "Brands" : "Free"), qPrintable(name + ": " + raw.familyName()));
            // Solid and regular icons both pass the "Free" name check, so weight separates them:
            // at least ExtraBold for solid, at most Medium for the rest, brands included.
            if (glyph.style == IconGlyph::Style::solid)
                QVERIFY2(raw.weight() >= QFont::ExtraBold, qPrintable(name + " is not solid"));
            else
                QVERIFY2(raw.weight() <= QFont::Medium, qPrintable(name + " is not regular"));
        }
    }

    void namedRolesUseTheirGlyphs()
    {
        AppIcons *icons = AppIcons::instance();
        // Success is expected in the regular style, unlike the solid roles below it.
        QCOMPARE(icons->success(), (IconGlyph{0xF058, IconGlyph::Style::regular}));
        QCOMPARE(icons->error(), (IconGlyph{0xF06A, IconGlyph::Style::solid}));
        QCOMPARE(icons->warning(), (IconGlyph{0xF071, IconGlyph::Style::solid}));
        QCOMPARE(icons->info(), (IconGlyph{0xF05A, IconGlyph::Style::solid}));
        QCOMPARE(icons->chevronDown(), (IconGlyph{0xF078, IconGlyph::Style::solid}));
        QCOMPARE(icons->signIn(), (IconGlyph{0xF2F6, IconGlyph::Style::solid}));
        // The diners club brand mark (U+F24B would draw the JCB mark).
        QCOMPARE(icons->dinersClub(), (IconGlyph{0xF24C, IconGlyph::Style::brands}));
    }

    void currencyPrefixes_data()
    {
        QTest::addColumn<QString>("mainCode");
        QTest::addColumn<QString>("secondaryCode");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("secondaryPrefix");
        QTest::newRow("english") << "AUD" << "USD" << "A$" << "US$";
        // A text that is not a known code is kept as the prefix, with one space added to part it
        // from the amount.
        QTest::newRow("spelled out") << "Dólar australiano" << "Dólar estadounidense"
                                     << "Dólar australiano " << "Dólar estadounidense ";
        // Blanks are trimmed before the lookup, so "  AUD " still gives "A$". EUR has no symbol
        // here and becomes "EUR " like any other text.
        QTest::newRow("blanks trimmed") << "  AUD " << " EUR" << "A$" << "EUR ";
        QTest::newRow("empty keeps defaults") << "" << "" << "A$" << "US$";
    }
    void currencyPrefixes()
    {
        QFETCH(QString, mainCode);
        QFETCH(QString, secondaryCode);
        QFETCH(QString, prefix);
        QFETCH(QString, secondaryPrefix);
        AppIcons icons(nullptr);
        icons.setCurrencyCodes(mainCode, secondaryCode);
        // The codes come back exactly as they were set, blanks included; trimming affects only the
        // prefixes.
        QCOMPARE(icons.currencyCode(), mainCode);
        QCOMPARE(icons.secondaryCurrencyCode(), secondaryCode);
        QCOMPARE(icons.currencyPrefix(), prefix);
        QCOMPARE(icons.secondaryCurrencyPrefix(), secondaryPrefix);
    }

    void tapGuardPerKey()
    {
        FakeClock clock;
        TapGuard guard(nullptr);
        QVERIFY(guard.allow("buy_1"));
        QVERIFY(guard.allow("buy_2")); // other keys never block each other
        // One millisecond short of the default interval. This refused tap must not restart the
        // wait, or the tap 2 ms later would be refused too.
        clock.advance(499ms);
        QVERIFY(!guard.allow("buy_1"));
        clock.advance(2ms); // 501 ms after the accepted tap, 2 ms after the refused one
        QVERIFY(guard.allow("buy_1"));
        // The tap just accepted starts a new interval, so a second one at the same instant is
        // refused.
        QVERIFY(!guard.allow("buy_1"));
    }

    void tapGuardLongIntervalIsStrict()
    {
        FakeClock clock;
        TapGuard guard(nullptr);
        QVERIFY(guard.allow("logout", TapGuard::kSlowInterval));
        clock.advance(999ms);
        QVERIFY(!guard.allow("logout", TapGuard::kSlowInterval));
        // The limit itself is enough: 999 ms is refused and 1000 ms is accepted.
        clock.advance(1ms);
        QVERIFY(guard.allow("logout", TapGuard::kSlowInterval));
    }

    void tapGuardIgnoresTheWallClock()
    {
        FakeClock clock;
        TapGuard guard(nullptr);
        QVERIFY(guard.allow("send"));
        // Measured by the wall clock, the next tap would come almost an hour before the first and
        // be refused. Only the 500 ms of monotonic time may count.
        clock.setWall(clock.wallNow() - std::chrono::hours(1)); // the user sets the time back
        clock.advance(500ms);
        QVERIFY(guard.allow("send"));
    }

    void messengerWithoutHostOnlyLogs()
    {
        FakeClock clock;
        LogCapture log;
        KorrinMessenger messenger(nullptr);
        messenger.showError("Payment failed");
        QVERIFY(!messenger.isVisible());
        QVERIFY(log.contains("[KorrinMessenger] No context available to show message: Payment failed"));
    }

    // The message area goes away (the window closes): its message goes with
    // it, and later messages only reach the log.
    void messengerHostGoingAwayEndsTheMessage_data()
    {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("detached") << false;
        QTest::newRow("destroyed without detaching") << true;
    }
    void messengerHostGoingAwayEndsTheMessage()
    {
        QFETCH(bool, destroyed);
        FakeClock clock;
        LogCapture log;
        KorrinMessenger messenger(nullptr);
        QSignalSpy changed(&messenger, &KorrinMessenger::currentChanged);
        // Held by pointer so that the host can be destroyed while the messenger lives on.
        auto host = std::make_unique<QObject>();
        messenger.attachHost(host.get());
        int actionRuns = 0;
        messenger.showInfo("Update ready", 4000ms, MessengerAction{"Open", [&] { ++actionRuns; }});
        QVERIFY(messenger.isVisible());
        // Showing the message has already emitted the signal. Clearing the spy leaves only what
        // the host's going away emits, which must be exactly one change.
        changed.clear();
        if (destroyed)
            host.reset();
        else
            messenger.detachHost(host.get());
        QVERIFY(!messenger.isVisible());
        QCOMPARE(changed.size(), 1);
        // The action belongs to the message that ended, so triggering it now must run nothing.
        messenger.triggerAction();
        QCOMPARE(actionRuns, 0);
        messenger.showError("Payment failed");
        QVERIFY(!messenger.isVisible());
        QVERIFY(log.contains("[KorrinMessenger] No context available to show message: Payment failed"));
    }

    // Only the current host detaches: an old area going away after a new
    // one took over leaves the new one showing.
    void messengerOldHostDoesNotDetachTheNewOne()
    {
        FakeClock clock;
        KorrinMessenger messenger(nullptr);
        auto oldHost = std::make_unique<QObject>();
        QObject newHost;
        messenger.attachHost(oldHost.get());
        messenger.attachHost(&newHost);
        messenger.showSuccess("Saved");
        // Two events from the old host must both be ignored: its explicit detach and then its
        // destruction.
        messenger.detachHost(oldHost.get());
        oldHost.reset();
        QVERIFY(messenger.isVisible());
        QCOMPARE(messenger.host(), &newHost);
    }

    void messengerDurations_data()
    {
        // The number picks a case in the switch of messengerDurations, where cases 3 and 5 pass a
        // duration of their own.
        QTest::addColumn<int>("call");
        QTest::addColumn<int>("shownMs");
        QTest::newRow("error") << 0 << 2500;
        QTest::newRow("success") << 1 << 2500;
        QTest::newRow("warning default") << 2 << 2500;
        QTest::newRow("warning 4 s") << 3 << 4000;
        QTest::newRow("info default") << 4 << 1500;
        QTest::newRow("info 3 s") << 5 << 3000;
    }
    void messengerDurations()
    {
        QFETCH(int, call);
        QFETCH(int, shownMs);
        FakeClock clock;
        QObject host;
        KorrinMessenger messenger(nullptr);
        messenger.attachHost(&host);
        switch (call) {
        case 0: messenger.showError("m"); break;
        case 1: messenger.showSuccess("m"); break;
        case 2: messenger.showWarning("m"); break;
        case 3: messenger.showWarning("m", 4000ms); break;
        case 4: messenger.showInfo("m"); break;
        case 5: messenger.showInfo("m", 3000ms); break;
        }
        QVERIFY(messenger.isVisible());
        // Stops one millisecond short, so the next step pins the exact end: a 2500 ms message is
        // still visible at 2499 ms and gone at 2500 ms.
        clock.advance(std::chrono::milliseconds(shownMs - 1));
        QVERIFY(messenger.isVisible());
        clock.advance(1ms);
        QVERIFY(!messenger.isVisible());
    }

    // A newer message replaces the current one at once and keeps its own
    // full time: the older message's timer does not cut it short.
    void messengerReplacesAndKeepsFullTime()
    {
        FakeClock clock;
        QObject host;
        KorrinMessenger messenger(nullptr);
        messenger.attachHost(&host);
        messenger.showError("first");
        // The first message would end at 2500 ms. The second starts at 1000 ms and so must last
        // until 3500 ms: the steps below check it at 2500, 3499 and 3500 ms.
        clock.advance(1000ms);
        messenger.showSuccess("second");
        QCOMPARE(messenger.message(), QString("second"));
        QVERIFY(messenger.kind() == KorrinMessengerType::success);
        clock.advance(1500ms); // the first message's time is up
        QVERIFY(messenger.isVisible());
        clock.advance(999ms);
        QVERIFY(messenger.isVisible());
        clock.advance(1ms);
        QVERIFY(!messenger.isVisible());
    }

    void messengerLooksByKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<uint>("icon");
        QTest::addColumn<int>("haptic");
        // Info and error take their colours from the theme, while success and warning have fixed
        // ones with white on top.
        QTest::newRow("info") << 0 << AppTheme::instance()->primary() << AppTheme::instance()->onPrimary()
                              << 0xF05Au << int(Haptics::Kind::tap);
        QTest::newRow("success") << 1 << QColor(76, 175, 80) << QColor(Qt::white) << 0xF058u << int(Haptics::Kind::tap);
        QTest::newRow("warning") << 2 << QColor(255, 152, 0) << QColor(Qt::white) << 0xF071u
                                 << int(Haptics::Kind::warning);
        QTest::newRow("error") << 3 << AppTheme::instance()->error() << AppTheme::instance()->onError() << 0xF06Au
                               << int(Haptics::Kind::error);
    }
    void messengerLooksByKind()
    {
        QFETCH(int, kind);
        QFETCH(QColor, background);
        QFETCH(QColor, foreground);
        QFETCH(uint, icon);
        QFETCH(int, haptic);
        FakeClock clock;
        QObject host;
        KorrinMessenger messenger(nullptr);
        messenger.attachHost(&host);
        // Haptics is shared by the whole process, but a spy counts only from its creation, so
        // feedback from earlier rows is left out.
        QSignalSpy feedback(Haptics::instance(), &Haptics::feedback);
        messenger.show("m", kind, 1000);
        QCOMPARE(messenger.background(), background);
        QCOMPARE(messenger.foreground(), foreground);
        QCOMPARE(uint(messenger.icon().codePoint), icon);
        QCOMPARE(feedback.size(), 1);
        // The kind is the first argument of the one signal recorded. It is compared as an int
        // because the data column holds one.
        QCOMPARE(int(feedback.first().first().value<Haptics::Kind>()), haptic);
        QCOMPARE(messenger.kindName(), toString(KorrinMessengerType(kind)));
    }

    void messengerActionHidesThenRuns()
    {
        FakeClock clock;
        QObject host;
        KorrinMessenger messenger(nullptr);
        messenger.attachHost(&host);
        int runs = 0;
        // Starts as true so that the check below holds only if the action ran and found the
        // message hidden.
        bool visibleWhenRun = true;
        messenger.showInfo("Update ready", 4000ms, MessengerAction{"Open", [&] {
                                                                      ++runs;
                                                                      visibleWhenRun = messenger.isVisible();
                                                                  }});
        QCOMPARE(messenger.actionLabel(), QString("Open"));
        messenger.triggerAction();
        QCOMPARE(runs, 1);
        QVERIFY(!visibleWhenRun);
        messenger.triggerAction(); // nothing showing: nothing runs
        QCOMPARE(runs, 1);
    }

    void usernameOf_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("name") << QVariant("alice") << QVariant("alice");
        // An empty name counts as no name and gives an invalid QVariant, not an empty string.
        QTest::newRow("empty") << QVariant("") << QVariant();
        // A number is not turned into the text "42"; it is treated like an unset name.
        QTest::newRow("not a text") << QVariant(42) << QVariant();
        QTest::newRow("unset") << QVariant() << QVariant();
    }
    void usernameOf()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        UserState state;
        state.m_username = value;
        QCOMPARE(UiHelpers::usernameOf(&state), expected);
        QObject plain; // no username property at all
        QCOMPARE(UiHelpers::usernameOf(&plain), QVariant());
        QVERIFY(!UiHelpers::isApplePlatform());
    }

    void underTestFollowsTheRunnersVariable()
    {
        // The environment belongs to the whole process and the runner may have set this variable,
        // so its value is kept and put back at the end.
        const QByteArray saved = qgetenv(UiHelpers::TestEnvironmentVariable);
        qputenv(UiHelpers::TestEnvironmentVariable, "/tmp");
        QVERIFY(!UiHelpers::isNotUnderTest());
        qunsetenv(UiHelpers::TestEnvironmentVariable);
        QVERIFY(UiHelpers::isNotUnderTest());
        // A null value means the variable was not set before, and it is already unset at this
        // point.
        if (!saved.isNull())
            qputenv(UiHelpers::TestEnvironmentVariable, saved);
    }

    void entranceFractions_data()
    {
        QTest::addColumn<bool>("slow");
        QTest::newRow("500 ms") << false;
        QTest::newRow("800 ms") << true;
    }
    void entranceFractions()
    {
        QFETCH(bool, slow);
        FakeClock clock;
        EntranceAnimation entrance;
        slow ? entrance.initEntranceSlow() : entrance.initEntrance();
        const int d = slow ? 800 : 500;
        QCOMPARE(entrance.durationMs(), d);
        QCOMPARE(entrance.fade(), 0.0);
        QCOMPARE(entrance.slide(), 0.2);
        QCOMPARE(entrance.scale(), 0.8);
        // Moves the clock to a fraction of the duration, counted from monotonic zero, which is
        // taken as the start of the animation. It advances only by the difference: with 800 ms,
        // at(0.3) goes to 240 ms and at(0.6) then adds another 240 ms. Fractions must therefore be
        // used in rising order.
        const auto at = [&](double fraction) {
            clock.advance(std::chrono::milliseconds(qRound(d * fraction)) - clock.monotonicNow());
        };
        at(0.3);
        QVERIFY(qAbs(entrance.fade() - 0.68) < 0.02);
        // Turns the offset into the share of the way covered, from 0 at 0.2 to 1 at rest. A share
        // of 0.44 means an offset of about 0.112.
        QVERIFY(qAbs((0.2 - entrance.slide()) / 0.2 - 0.44) < 0.02);
        at(0.6);
        // The parts do not end together: the fade is complete by 60 % and the slide by 80 %, while
        // the scale is still above 1.0 at 60 % and settles at the end.
        QCOMPARE(entrance.fade(), 1.0);
        QVERIFY(entrance.scale() > 1.015 && entrance.scale() < 1.02);
        at(0.8);
        QCOMPARE(entrance.slide(), 0.0);
        at(1.0);
        QCOMPARE(entrance.scale(), 1.0);
        QVERIFY(!entrance.isRunning());
    }

    void entranceZoomOvershoots()
    {
        // The zoom passes 1.0 at about 38 % and peaks near 1.017 around 60 %.
        double crossing = -1;
        double peak = 0;
        double peakAt = 0;
        // Samples the curve in steps of 0.001 with both ends included, much finer than the
        // tolerances checked below. scaleAt is static and takes the time as an argument, so no
        // clock is needed.
        for (int i = 0; i <= 1000; ++i) {
            const double t = i / 1000.0;
            const double s = EntranceAnimation::scaleAt(t);
            if (crossing < 0 && s >= 1.0)
                crossing = t;
            // The strict comparison keeps the earliest time if several samples share the peak.
            if (s > peak) {
                peak = s;
                peakAt = t;
            }
        }
        // If the curve never reached 1.0, crossing would still be -1 and miss the target by 1.38,
        // so this check fails then too.
        QVERIFY2(qAbs(crossing - 0.38) < 0.02, qPrintable(QString::number(crossing)));
        QVERIFY2(qAbs(peak - 1.017) < 0.002, qPrintable(QString::number(peak)));
        QVERIFY2(qAbs(peakAt - 0.6) < 0.05, qPrintable(QString::number(peakAt)));
        // After the overshoot the zoom must come back to full size, or the content would stay
        // slightly enlarged.
        QCOMPARE(EntranceAnimation::scaleAt(1.0), 1.0);
    }
};

} // namespace tst_uikit_ns

LUMVAREN_TEST_MAIN(tst_uikit_ns::TestUiKit)
#include "tst_uikit.moc"
