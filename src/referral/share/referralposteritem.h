#pragma once

#include "referralposter.h"

#include <QByteArray>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The poster on screen: as wide as it is made, as tall as the poster needs
// at that width. Painted by ReferralPoster, which also renders the shared
// and saved image at three times the size shown.
class ReferralPosterItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY contentChanged)
    Q_PROPERTY(QString link READ link WRITE setLink NOTIFY contentChanged)
    /// The bonus days, a whole number.
    Q_PROPERTY(qint64 days READ days WRITE setDays NOTIFY contentChanged)
    /// The responsive layout's text scaling.
    Q_PROPERTY(qreal textScale READ textScale WRITE setTextScale NOTIFY contentChanged)
    /// The link fits in no code: there is nothing to share.
    Q_PROPERTY(bool failed READ failed NOTIFY contentChanged)
public:
    explicit ReferralPosterItem(QQuickItem *parent = nullptr);

    QString code() const { return m_code; }
    void setCode(const QString &code);
    QString link() const { return m_link; }
    void setLink(const QString &link);
    qint64 days() const { return m_days; }
    void setDays(qint64 days);
    qreal textScale() const { return m_textScale; }
    void setTextScale(qreal scale);
    bool failed() const;

    // The poster at the item's present width, in the language shown.
    ReferralPoster poster() const;
    // It is in a window, shown and has a size.
    bool isOnScreen() const;
    // The poster as PNG bytes at three pixels per unit; empty when it
    // cannot be drawn.
    Q_INVOKABLE QByteArray renderPng() const;

    void paint(QPainter *painter) override;

signals:
    void contentChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void relayout();

    QString m_code;
    QString m_link;
    qint64 m_days = 1;
    qreal m_textScale = 1.0;
};
