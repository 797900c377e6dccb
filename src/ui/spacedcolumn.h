#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// A column that stretches its children to its own width and puts `spacing`
// between consecutive children, and none before the first or after the last.
// Unlike Column, a child of no size still takes its place and its gaps; only
// invisible children are left out.
class SpacedColumn : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    /// Gap between consecutive children (logical pixels, not scaled).
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
public:
    explicit SpacedColumn(QQuickItem *parent = nullptr);

    double spacing() const { return m_spacing; }
    void setSpacing(double spacing);

signals:
    void spacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;

private:
    double m_spacing = 16;
};
