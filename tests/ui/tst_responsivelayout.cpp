/*
 * Pins the numbers that turn a window's size and text scale into layout metrics, and the page
 * rules for panes, side padding and content width. The table tests pair a method that lists rows
 * with one of the same name that runs once for each row. Metrics are computed first and their
 * helpers are then asked for values, while the page functions take a width directly. No test
 * leaves state behind for another.
 */
#include "pagelayout.h"
#include "responsivelayout.h"
#include "testmain.h"

#include <QTest>

namespace tst_responsivelayout_ns {

namespace {

// Expected values are written rounded, such as 0.833 for 1200 / 1440, so an exact comparison would
// fail.
constexpr double kTolerance = 0.01;

// The difference must be strictly below the tolerance. A NaN compares false and so fails the check
// too.
bool near(double a, double b)
{
    return std::abs(a - b) < kTolerance;
}

} // namespace

class TestResponsiveLayout : public QObject
{
    Q_OBJECT
private slots:
    // Each limit belongs to the class above it: 359.9 is compact and 360 small, 599.9 is a mobile
    // and 600 a tablet, 1199.9 is a tablet and 1200 a desktop.
    void classifiesByWidth_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("size");
        QTest::newRow("320") << 320.0 << "DeviceType.mobile" << "ScreenSize.compact";
        QTest::newRow("359.9") << 359.9 << "DeviceType.mobile" << "ScreenSize.compact";
        QTest::newRow("360") << 360.0 << "DeviceType.mobile" << "ScreenSize.small";
        QTest::newRow("412") << 412.0 << "DeviceType.mobile" << "ScreenSize.medium";
        QTest::newRow("599.9") << 599.9 << "DeviceType.mobile" << "ScreenSize.medium";
        QTest::newRow("600") << 600.0 << "DeviceType.tablet" << "ScreenSize.large";
        QTest::newRow("840") << 840.0 << "DeviceType.tablet" << "ScreenSize.xlarge";
        QTest::newRow("1199.9") << 1199.9 << "DeviceType.tablet" << "ScreenSize.xlarge";
        QTest::newRow("1200") << 1200.0 << "DeviceType.desktop" << "ScreenSize.xxlarge";
    }
    void classifiesByWidth()
    {
        QFETCH(double, width);
        QFETCH(QString, device);
        QFETCH(QString, size);
        // The height never changes the classes.
        for (double height : {300.0, 900.0, 2000.0}) {
            // For each width in the table, these heights give both a landscape and a portrait
            // window.
            const auto m = ResponsiveMetrics::compute(width, height);
            QCOMPARE(m.deviceTypeName(), device);
            QCOMPARE(m.screenSizeName(), size);
            // Exactly one of the three flags may be set; the sum catches none as well as two.
            QCOMPARE(int(m.isMobile()) + int(m.isTablet()) + int(m.isDesktop()), 1);
        }
    }

    // The worked cases: window size and text scale in, metrics out.
    void scalesAndHelpers_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("textScale");
        // The expression is a key into the table of calls in scalesAndHelpers. A new spelling here
        // needs an entry there, arguments included.
        QTest::addColumn<QString>("expression");
        QTest::addColumn<double>("expected");
        QTest::newRow("desktop 1440 scale") << 1440.0 << 900.0 << 1.0 << "scale" << 1.0;
        QTest::newRow("desktop 1440 scaled") << 1440.0 << 900.0 << 1.0 << "scaled(10)" << 10.0;
        // A desktop is measured against a width of 1440, so 3600 gives 2.5. The scale field stops
        // at 2.0, but scaled() goes on with 2.5 and makes 10 into 25.
        QTest::newRow("desktop 3600 scale clamped") << 3600.0 << 900.0 << 1.0 << "scale" << 2.0;
        QTest::newRow("desktop 3600 scaled unclamped") << 3600.0 << 900.0 << 1.0 << "scaled(10)" << 25.0;
        QTest::newRow("desktop 1200 scale") << 1200.0 << 800.0 << 1.0 << "scale" << 0.833;
        QTest::newRow("desktop 1200 scaled") << 1200.0 << 800.0 << 1.0 << "scaled(10)" << 8.333;
        // Below 1440 a desktop value shrinks, 10 to 8.333. The all-round and symmetric paddings do
        // not go below the value passed in, while the one-sided padding does.
        QTest::newRow("desktop 1200 all padding floor") << 1200.0 << 800.0 << 1.0 << "all(10)" << 10.0;
        QTest::newRow("desktop 1200 symmetric h floor") << 1200.0 << 800.0 << 1.0 << "symH(10,10)" << 10.0;
        QTest::newRow("desktop 1200 symmetric v floor") << 1200.0 << 800.0 << 1.0 << "symV(10,10)" << 10.0;
        QTest::newRow("desktop 1200 only padding not floored") << 1200.0 << 800.0 << 1.0 << "onlyLeft(10)" << 8.333;
        QTest::newRow("phone 390x844 scale") << 390.0 << 844.0 << 1.0 << "scale" << 1.0;
        // The classes look at width alone, so a phone turned to 844 wide passes 600 and is treated
        // as a tablet.
        QTest::newRow("phone sideways is a tablet") << 844.0 << 390.0 << 1.0 << "scale" << 0.9;
        QTest::newRow("landscape phone scale") << 560.0 << 400.0 << 1.0 << "scale" << 0.85;
        // The width ratio is 560 / 844 and the height ratio 400 / 390, the phone's reference size
        // turned sideways.
        QTest::newRow("landscape phone width scale") << 560.0 << 400.0 << 1.0 << "widthScale" << 0.664;
        QTest::newRow("landscape phone height scale") << 560.0 << 400.0 << 1.0 << "heightScale" << 1.026;
        // A landscape phone takes a further 0.9 off: 10 x 0.85 x 0.9 = 7.65. The paddings reduce
        // that again, by 0.9 for the sides, 0.7 for top and bottom and 0.8 for all round.
        QTest::newRow("landscape phone scaled") << 560.0 << 400.0 << 1.0 << "scaled(10)" << 7.65;
        QTest::newRow("landscape phone symmetric h") << 560.0 << 400.0 << 1.0 << "symH(10,10)" << 6.885;
        QTest::newRow("landscape phone symmetric v") << 560.0 << 400.0 << 1.0 << "symV(10,10)" << 5.355;
        QTest::newRow("landscape phone all padding") << 560.0 << 400.0 << 1.0 << "all(10)" << 6.12;
        // The tablet ratios are 800 / 834 = 0.959 and 1280 / 1194 = 1.072; the overall scale comes
        // out as the smaller one.
        QTest::newRow("tablet portrait scale") << 800.0 << 1280.0 << 1.0 << "scale" << 0.959;
        QTest::newRow("tablet portrait height scale") << 800.0 << 1280.0 << 1.0 << "heightScale" << 1.072;
        // Above a text scale of 1.2 the font shrinks to make up for it: 14 x 1.2 / 1.5 = 11.2,
        // which shows at 16.8 once the system scales it by 1.5.
        QTest::newRow("text scale 1.5 caps font") << 390.0 << 844.0 << 1.5 << "font(14)" << 11.2;
        QTest::newRow("text scale 1.2 left alone") << 390.0 << 844.0 << 1.2 << "font(14)" << 14.0;
        QTest::newRow("narrow phone font factor") << 320.0 << 700.0 << 1.0 << "font(20)" << 17.0;
        QTest::newRow("desktop font factor") << 1440.0 << 900.0 << 1.0 << "font(10)" << 11.0;
        // Without the limit, 10 would grow far beyond the 11 it has at a width of 1440; it is held
        // at 12.
        QTest::newRow("desktop font clamped") << 3600.0 << 900.0 << 1.0 << "font(10)" << 12.0;
        // The extra factor applies on top of the reduced font, 11.2 x 1.3 = 14.56. On a desktop it
        // is left out: 10 x 1.1 x 0.8 = 8.8.
        QTest::newRow("text scaled font phone") << 390.0 << 844.0 << 1.5 << "textFont(14,1.3)" << 14.56;
        QTest::newRow("text scaled font desktop ignores") << 1440.0 << 900.0 << 1.5 << "textFont(10,1.3)" << 8.8;
        // Two reductions of 0.85 apply, 20 x 0.85 x 0.85 = 14.45. Icons stay between 0.7 and 1.5
        // times the given size, as the floor of 14 and the ceiling of 30 show.
        QTest::newRow("icon compact") << 320.0 << 700.0 << 1.0 << "icon(20)" << 14.45;
        QTest::newRow("icon small") << 390.0 << 844.0 << 1.0 << "icon(20)" << 18.0;
        QTest::newRow("icon landscape phone") << 560.0 << 400.0 << 1.0 << "icon(20)" << 14.45;
        QTest::newRow("icon compact landscape floor") << 350.0 << 300.0 << 1.0 << "icon(20)" << 14.0;
        QTest::newRow("icon desktop ceiling") << 3600.0 << 900.0 << 1.0 << "icon(20)" << 30.0;
        // The gutter is a share of the width, 4% on a phone and 5% on a tablet, but a fixed 24 on
        // a desktop however wide.
        QTest::newRow("gutter phone") << 390.0 << 844.0 << 1.0 << "gutter" << 15.6;
        QTest::newRow("gutter tablet") << 834.0 << 1194.0 << 1.0 << "gutter" << 41.7;
        QTest::newRow("gutter desktop") << 1440.0 << 900.0 << 1.0 << "gutter" << 24.0;
        QTest::newRow("gutter wide desktop") << 2560.0 << 1440.0 << 1.0 << "gutter" << 24.0;
        // Given a value, the gutter is that value scaled, not a share of the width.
        QTest::newRow("gutter with value") << 560.0 << 400.0 << 1.0 << "gutter(10)" << 7.65;
        QTest::newRow("form padding phone") << 390.0 << 844.0 << 1.0 << "form" << 24.0;
        // Centres a form 480 wide: (1440 - 480) / 2 = 480 on each side.
        QTest::newRow("form padding desktop") << 1440.0 << 900.0 << 1.0 << "form" << 480.0;
        QTest::newRow("radius") << 560.0 << 400.0 << 1.0 << "radius(10)" << 7.65;
    }
    void scalesAndHelpers()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, textScale);
        QFETCH(QString, expression);
        QFETCH(double, expected);
        const auto m = ResponsiveMetrics::compute(width, height, textScale);
        // The lambdas refer to the local metrics, so they may only be called within this method.
        const QHash<QString, std::function<double()>> eval{
            {"scale", [&] { return m.scale; }},
            {"widthScale", [&] { return m.widthScale; }},
            {"heightScale", [&] { return m.heightScale; }},
            {"scaled(10)", [&] { return m.scaled(10); }},
            {"all(10)", [&] { return m.scaledAllPadding(10).left; }},
            {"symH(10,10)", [&] { return m.scaledSymmetricPadding(10, 10).left; }},
            {"symV(10,10)", [&] { return m.scaledSymmetricPadding(10, 10).top; }},
            {"onlyLeft(10)", [&] { return m.scaledOnlyPadding(10).left; }},
            {"font(14)", [&] { return m.scaledFont(14); }},
            {"font(20)", [&] { return m.scaledFont(20); }},
            {"font(10)", [&] { return m.scaledFont(10); }},
            {"textFont(14,1.3)", [&] { return m.textScaledFont(14, 1.3); }},
            {"textFont(10,1.3)", [&] { return m.textScaledFont(10, 1.3); }},
            {"icon(20)", [&] { return m.scaledIcon(20); }},
            {"gutter", [&] { return m.pageGutter(); }},
            {"gutter(10)", [&] { return m.pageGutter(10); }},
            {"form", [&] { return m.centeredFormPadding().left; }},
            {"radius(10)", [&] { return m.scaledRadius(10); }},
        };
        // Comes before the call, because a missing key would yield an empty function, and calling
        // that throws.
        QVERIFY2(eval.contains(expression), qPrintable(expression));
        const double actual = eval.value(expression)();
        QVERIFY2(near(actual, expected), qPrintable(QStringLiteral("%1 = %2, expected %3")
                                                      .arg(expression).arg(actual).arg(expected)));
    }

    void paddingsKeepTheirShape()
    {
        const auto m = ResponsiveMetrics::compute(560, 400);
        // Different values for the two directions, so that a mix-up of sides with top and bottom
        // would show.
        const EdgeInsets sym = m.scaledSymmetricPadding(10, 4);
        QCOMPARE(sym.left, sym.right);
        QCOMPARE(sym.top, sym.bottom);
        const EdgeInsets form = ResponsiveMetrics::compute(1440, 900).centeredFormPadding();
        QCOMPARE(form.top, 0.0);
        QCOMPARE(form.bottom, 0.0);
        QCOMPARE(form.left, form.right);
        // 480 of content remain between the paddings.
        QCOMPARE(1440 - form.left - form.right, 480.0);
    }

    // The breakpoints come from the constants while the widths are written out, so moving a
    // constant away from 980 or 740 fails a row. The limit itself counts as side by side.
    void pageBreakpoints_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("breakpoint");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("sidebar at 980") << 980.0 << PageLayout::kSidebarBreakpoint << true;
        QTest::newRow("sidebar at 979.9") << 979.9 << PageLayout::kSidebarBreakpoint << false;
        QTest::newRow("overview at 740") << 740.0 << PageLayout::kOverviewBreakpoint << true;
        QTest::newRow("overview at 739.9") << 739.9 << PageLayout::kOverviewBreakpoint << false;
    }
    void pageBreakpoints()
    {
        QFETCH(double, width);
        QFETCH(double, breakpoint);
        QFETCH(bool, sideBySide);
        QCOMPARE(PageLayout::isSideBySide(width, breakpoint), sideBySide);
    }

    void paneWidthsShareWhatTheGapLeaves()
    {
        // Sidebar 3 : 7 at 1220: 1200 beside the gap, 360 and 840.
        QCOMPARE(PageLayout::firstPaneWidth(1220, 3, 7), 360.0);
        QCOMPARE(PageLayout::secondPaneWidth(1220, 3, 7), 840.0);
        // The gap is 20 here too: 1020 leaves 1000, shared 6 to 4.
        QCOMPARE(PageLayout::firstPaneWidth(1020, 6, 4), 600.0);
        QCOMPARE(PageLayout::secondPaneWidth(1020, 6, 4), 400.0);
    }

    // Content is the width less both side paddings, at most 1180. The wider padding from 760 on
    // makes the content narrower at that point, from 727.9 to 704, and 1236 - 56 is the first
    // width to reach the limit.
    void refreshPagePaddingAndWidth_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("side");
        QTest::addColumn<double>("content");
        QTest::newRow("phone") << 390.0 << 16.0 << 358.0;
        QTest::newRow("759.9") << 759.9 << 16.0 << 727.9;
        QTest::newRow("760") << 760.0 << 28.0 << 704.0;
        QTest::newRow("exactly fits") << 1236.0 << 28.0 << 1180.0;
        QTest::newRow("wide window keeps 1180") << 2000.0 << 28.0 << 1180.0;
    }
    void refreshPagePaddingAndWidth()
    {
        QFETCH(double, width);
        QFETCH(double, side);
        QFETCH(double, content);
        QCOMPARE(PageLayout::refreshPageSidePadding(width), side);
        // Compared with a tolerance, since 759.9 - 32 has no exact binary value.
        QVERIFY(near(PageLayout::refreshPageContentWidth(width), content));
    }
};

} // namespace tst_responsivelayout_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_responsivelayout_ns::TestResponsiveLayout)
#include "tst_responsivelayout.moc"
