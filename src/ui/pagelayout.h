#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

// The fixed breakpoints and gaps of the page scaffolds and the responsive
// page layouts (logical pixels, not scaled).
class PageLayout : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// Gap between the two panes of a two-pane layout.
    Q_PROPERTY(double twoPaneGap READ twoPaneGap CONSTANT)
    /// Spacing between panes stacked on a narrow window.
    Q_PROPERTY(double stackedSpacing READ stackedSpacing CONSTANT)
    /// From this window width the sidebar layout shows its sidebar.
    Q_PROPERTY(double sidebarBreakpoint READ sidebarBreakpoint CONSTANT)
    /// From this window width the overview layout sets its panes side by side.
    Q_PROPERTY(double overviewBreakpoint READ overviewBreakpoint CONSTANT)
    /// Widest the overview layout's side pane grows.
    Q_PROPERTY(double overviewSideMaxWidth READ overviewSideMaxWidth CONSTANT)
    /// Widest the content of a refreshable page grows.
    Q_PROPERTY(double refreshPageMaxContentWidth READ refreshPageMaxContentWidth CONSTANT)
    /// Widest a sheet grows on a wide window (it is centred there).
    Q_PROPERTY(double sheetMaxWidth READ sheetMaxWidth CONSTANT)
    /// How far a focus ring stands outside its control: the room a view
    /// that clips leaves around its controls.
    Q_PROPERTY(double focusRingGap READ focusRingGap CONSTANT)
public:
    // No default constructor: QML then takes the process-wide instance from
    // create() instead of making one of its own.
    explicit PageLayout(QObject *parent) : QObject(parent) {}
    static PageLayout *instance();
    static PageLayout *create(QQmlEngine *, QJSEngine *) { return instance(); }

    static constexpr double kTwoPaneGap = 20;
    static constexpr double kStackedSpacing = 16;
    static constexpr double kSidebarBreakpoint = 980;
    static constexpr double kOverviewBreakpoint = 740;
    static constexpr double kOverviewSideMaxWidth = 340;
    static constexpr double kRefreshPageMaxContentWidth = 1180;
    static constexpr double kRefreshPageWideFrom = 760;
    // Sheets on wide windows: centred, at most this wide.
    static constexpr double kSheetMaxWidth = 640;
    // Below this window width sheets span the window, as on a phone.
    static constexpr double kSheetFullWidthBelow = 600;
    static constexpr double kFocusRingGap = 3;

    double twoPaneGap() const { return kTwoPaneGap; }
    double stackedSpacing() const { return kStackedSpacing; }
    double sidebarBreakpoint() const { return kSidebarBreakpoint; }
    double overviewBreakpoint() const { return kOverviewBreakpoint; }
    double overviewSideMaxWidth() const { return kOverviewSideMaxWidth; }
    double refreshPageMaxContentWidth() const { return kRefreshPageMaxContentWidth; }
    double sheetMaxWidth() const { return kSheetMaxWidth; }
    double focusRingGap() const { return kFocusRingGap; }

    // Two panes side by side from the breakpoint on; one column below it.
    Q_INVOKABLE static bool isSideBySide(double width, double breakpoint) { return width >= breakpoint; }
    // Width of the first pane when side by side: the width beside the gap
    // shared by the flexes.
    Q_INVOKABLE static double firstPaneWidth(double width, int firstFlex, int secondFlex);
    Q_INVOKABLE static double secondPaneWidth(double width, int firstFlex, int secondFlex);
    // Side padding of a refresh page: 28 from 760 wide on, else 16.
    Q_INVOKABLE static double refreshPageSidePadding(double width);
    // Width of a refresh page's content: what the paddings leave, at most 1180.
    Q_INVOKABLE static double refreshPageContentWidth(double width);
    // Width of a sheet over a window `width` wide: the whole window on a
    // phone; on wider windows no wider than a page's content and 640.
    Q_INVOKABLE static double sheetWidth(double width);
};
