/*
 * Encodes the text into a square grid of modules when the text changes, and paints from that
 * stored grid, so a repaint or resize does not encode again.
 */
#include "qrcodeitem.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

QrCodeItem::QrCodeItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    m_matrix = encode(QString());
}

QrCodeItem::Matrix QrCodeItem::encode(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // Version 0 lets libqrencode choose the smallest symbol that fits, and the deleter frees the
    // result on every return.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    Matrix m;
    if (!code)
        return m;
    m.size = code->width;
    m.modules.resize(qsizetype(m.size) * m.size);
    // Only the lowest bit holds the colour; the others describe the module's role.
    for (int i = 0; i < m.modules.size(); ++i)
        m.modules[i] = (code->data[i] & 1) != 0;
    return m;
}

void QrCodeItem::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The grid is replaced before the signal, so a handler reading moduleCount sees the new value.
    m_matrix = encode(text);
    emit textChanged();
    update();
}

void QrCodeItem::paint(QPainter *painter)
{
    const qreal side = qMin(width(), height());
    painter->fillRect(QRectF(0, 0, width(), height()), Qt::white);
    if (m_matrix.size == 0 || side <= 0)
        return;
    const int total = m_matrix.size + 2 * kQuietZone;
    // Whole pixels per module keep the edges sharp.
    const qreal unit = qMax<qreal>(1.0, std::floor(side / total));
    const qreal drawn = unit * total;
    // For 21 modules and a 200-pixel square, total is 29, unit 6 and drawn 174, so the first
    // module starts at 13 + 24 = 37.
    const QPointF origin((width() - drawn) / 2 + unit * kQuietZone, (height() - drawn) / 2 + unit * kQuietZone);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::black);
    for (int y = 0; y < m_matrix.size; ++y) {
        for (int x = 0; x < m_matrix.size; ++x) {
            if (m_matrix.dark(x, y))
                painter->drawRect(QRectF(origin.x() + x * unit, origin.y() + y * unit, unit, unit));
        }
    }
}
