#pragma once

#include "qrcodeitem.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

// The referral poster: the white area that is shown in the poster card and
// shared or saved as a PNG. One routine lays it out from the width it is
// given and paints it, on screen and into the image, so the file holds what
// the user sees. Top to bottom: the app's name, the slogan, a rule, the
// code, the bonus line, and the QR code of the link (level H, no quiet
// zone, round modules and eyes in the brand colour) with the logo over its
// centre.
class ReferralPoster
{
public:
    static constexpr QRgb kBrand = 0xFF13795B;
    static constexpr qreal kPixelRatio = 3.0;

    struct Content
    {
        QString code;
        QString link;
        qint64 days = 1;
        // The texts, in the language shown.
        QString title;
        QString slogan;
        QString codeLabel;
        QString usingCode;
        QString daysFree;
        // The responsive layout's text scaling.
        qreal textScale = 1.0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        // The families the texts are drawn in; the application's when empty.
        QString family;
    };

    ReferralPoster(Content content, qreal width);

    qreal width() const { return m_width; }
    qreal height() const { return m_height; }
    // The QR code's square, and the logo's box over its centre.
    QRectF qrRect() const { return m_qr; }
    QRectF logoRect() const { return m_logo; }
    const QrCodeItem::Matrix &matrix() const { return m_matrix; }
    // The link fits in a code.
    bool encodes() const { return m_matrix.size > 0; }
    static QrCodeItem::Style qrStyle();

    // Paints the poster with its top-left corner at the painter's origin,
    // in logical units.
    void paint(QPainter *painter) const;
    // The poster at `ratio` pixels per unit: ceil(width x ratio) by
    // ceil(height x ratio). A null image when the link fits in no code or
    // the poster has no size.
    QImage image(qreal ratio = kPixelRatio) const;
    // image() as PNG bytes; empty when there is no image.
    QByteArray png(qreal ratio = kPixelRatio) const;

private:
    struct Line
    {
        QString lead;
        QString strong;
        QString tail;
        QFont font;
        QFont strongFont;
        QColor color;
        QColor strongColor;
        QRectF box;
    };
    QFont font(qreal size, bool bold) const;
    void fit(Line &line) const;
    void paintLine(QPainter *painter, const Line &line) const;
    void paintLogo(QPainter *painter) const;

    Content m_content;
    qreal m_width = 0;
    qreal m_height = 0;
    QrCodeItem::Matrix m_matrix;
    Line m_title, m_slogan, m_code, m_bonus;
    QRectF m_rule;
    QRectF m_qr;
    QRectF m_logo;
};
