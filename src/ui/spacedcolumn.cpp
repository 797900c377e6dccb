/*
 * Stacks the visible children from top to bottom at the column's width and reports their total as
 * the implicit height. Changes to children, spacing or width only call polish(); Qt then runs
 * updatePolish() before the next frame, so several changes share one layout pass.
 */
#include "spacedcolumn.h"

SpacedColumn::SpacedColumn(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, false);
}

void SpacedColumn::setSpacing(double spacing)
{
    if (spacing == m_spacing)
        return;
    m_spacing = spacing;
    emit spacingChanged();
    polish();
}

void SpacedColumn::itemChange(ItemChange change, const ItemChangeData &data)
{
    if (change == ItemChildAddedChange) {
        QQuickItem *child = data.item;
        connect(child, &QQuickItem::heightChanged, this, &QQuickItem::polish);
        connect(child, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
        connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
        polish();
    } else if (change == ItemChildRemovedChange) {
        // Drops the connections made when the child was added; otherwise a child moved elsewhere
        // would still trigger layouts here.
        disconnect(data.item, nullptr, this, nullptr);
        polish();
    }
    QQuickItem::itemChange(change, data);
}

void SpacedColumn::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The height is left out because updatePolish() itself can change it through the implicit
    // height.
    if (newGeometry.width() != oldGeometry.width())
        polish();
}

void SpacedColumn::updatePolish()
{
    double y = 0;
    bool first = true;
    // With spacing 16 and heights 10, 0 and 20 the children land at 0, 26 and 42, and the implicit
    // height is 62.
    for (QQuickItem *child : childItems()) {
        if (!child->isVisible())
            continue;
        if (!first)
            y += m_spacing;
        first = false;
        child->setX(0);
        child->setY(y);
        // Set before the height is read, since a child that wraps may change its height with its
        // width.
        child->setWidth(width());
        y += child->height();
    }
    setImplicitHeight(y);
}

#include "moc_spacedcolumn.cpp"
