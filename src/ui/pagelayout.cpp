/*
 * Works out pane, page and sheet widths from the available width alone; sheetWidth() builds on
 * refreshPageContentWidth(), which builds on refreshPageSidePadding().
 */
#include "pagelayout.h"

#include <QQmlEngine>

#include <algorithm>

PageLayout *PageLayout::instance()
{
    static PageLayout *layout = [] {
        auto *l = new PageLayout(nullptr);
        QQmlEngine::setObjectOwnership(l, QQmlEngine::CppOwnership);
        return l;
    }();
    return layout;
}

double PageLayout::firstPaneWidth(double width, int firstFlex, int secondFlex)
{
    // At least 1, so two zero flex values do not divide by zero; the second pane then gets
    // everything but the gap.
    const int total = std::max(1, firstFlex + secondFlex);
    return std::max(0.0, width - kTwoPaneGap) * std::max(0, firstFlex) / total;
}

double PageLayout::secondPaneWidth(double width, int firstFlex, int secondFlex)
{
    // Takes the remainder, so both panes and the gap add up to the width.
    return std::max(0.0, width - kTwoPaneGap) - firstPaneWidth(width, firstFlex, secondFlex);
}

double PageLayout::refreshPageSidePadding(double width)
{
    return width >= kRefreshPageWideFrom ? 28 : 16;
}

double PageLayout::sheetWidth(double width)
{
    if (width < kSheetFullWidthBelow)
        return std::max(0.0, width);
    return std::min(kSheetMaxWidth, refreshPageContentWidth(width));
}

double PageLayout::refreshPageContentWidth(double width)
{
    return std::clamp(width - 2 * refreshPageSidePadding(width), 0.0, kRefreshPageMaxContentWidth);
}

#include "moc_pagelayout.cpp"
