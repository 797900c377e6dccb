/*
 * Encodes a text with libqrencode into a matrix of dark and light modules and paints it on a white
 * box. A change of text or level encodes again and keeps the result, while the other style setters
 * only repaint from it. moduleArea() fixes where the modules go, and paintCode() draws them, with
 * round eyes drawn as whole shapes after the other modules.
 */
#include "qrcodeitem.h"

#include <QPainter>
#include <QPainterPath>

#include <qrencode.h>

#include <cmath>
#include <memory>

namespace QrCodeItemParts {

QRecLevel toRecLevel(QrCodeItem::Level level)
{
    switch (level) {
    case QrCodeItem::LevelL:
        return QR_ECLEVEL_L;
    case QrCodeItem::LevelQ:
        return QR_ECLEVEL_Q;
    case QrCodeItem::LevelH:
        return QR_ECLEVEL_H;
    case QrCodeItem::LevelM:
        break;
    }
    // Level M and any value outside the enum end here.
    return QR_ECLEVEL_M;
}

// The top-left module of the finder eye that covers (x, y), if any.
bool inEye(int x, int y, int size)
{
    // Each range is seven modules long: in a code of size 21 they are 0 to 6 and 14 to 20. The
    // bottom-right corner has no eye.
    const auto in = [](int v, int from) { return v >= from && v < from + 7; };
    return (in(x, 0) && in(y, 0)) || (in(x, size - 7) && in(y, 0)) || (in(x, 0) && in(y, size - 7));
}

} // namespace QrCodeItemParts

using namespace QrCodeItemParts;

QrCodeItem::QrCodeItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    m_matrix = encode(QString(), m_level);
}

QrCodeItem::Matrix QrCodeItem::encode(const QString &text, Level level)
{
    const QByteArray bytes = text.toUtf8();
    Matrix m;
    if (bytes.isEmpty())
        return m;
    // Version 0 lets the library choose the smallest code that holds the bytes. The result is null
    // on failure, and the smart pointer frees it on each way out.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                          toRecLevel(level)),
        &QRcode_free);
    if (!code)
        return m;
    m.size = code->width;
    m.modules.resize(qsizetype(m.size) * m.size);
    // Only the lowest bit tells dark from light; the others carry the library's own flags.
    for (int i = 0; i < m.modules.size(); ++i)
        m.modules[i] = (code->data[i] & 1) != 0;
    return m;
}

// Callers read failed() before changing the text or level, since it is computed from the current
// values. The failure signal comes only on the step from not failed to failed, so replacing one
// overlong text with another stays quiet. textChanged also serves a level change, which can alter
// moduleCount and failed.
void QrCodeItem::reencode(bool wasFailed)
{
    m_matrix = encode(m_text, m_level);
    emit textChanged();
    if (failed() && !wasFailed)
        emit imageGenerationFailed();
    update();
}

void QrCodeItem::setText(const QString &text)
{
    if (text == m_text)
        return;
    const bool wasFailed = failed();
    m_text = text;
    reencode(wasFailed);
}

void QrCodeItem::setLevel(Level level)
{
    if (level == m_level)
        return;
    const bool wasFailed = failed();
    m_level = level;
    emit styleChanged();
    reencode(wasFailed);
}

void QrCodeItem::setQuietZone(bool on)
{
    if (on == m_style.quietZone)
        return;
    m_style.quietZone = on;
    emit styleChanged();
    update();
}

void QrCodeItem::setCircleModules(bool on)
{
    if (on == m_style.circleModules)
        return;
    m_style.circleModules = on;
    emit styleChanged();
    update();
}

void QrCodeItem::setCircleEyes(bool on)
{
    if (on == m_style.circleEyes)
        return;
    m_style.circleEyes = on;
    emit styleChanged();
    update();
}

void QrCodeItem::setColor(const QColor &color)
{
    if (color == m_style.color)
        return;
    m_style.color = color;
    emit styleChanged();
    update();
}

QRectF QrCodeItem::moduleArea(const QPointF &topLeft, qreal side, const Matrix &matrix, const Style &style, bool snap)
{
    if (matrix.size == 0 || side <= 0)
        return {};
    const int border = style.quietZone ? kQuietZone : 0;
    const int total = matrix.size + 2 * border;
    // Size 21 with the quiet zone makes 29 modules. A side of 200 gives a unit of 6 when snapped,
    // 174 drawn, and an offset of 13 + 24 = 37 to the first module.
    const qreal unit = snap ? qMax<qreal>(1.0, std::floor(side / total)) : side / total;
    const qreal drawn = unit * total;
    const qreal offset = (side - drawn) / 2 + unit * border;
    return QRectF(topLeft.x() + offset, topLeft.y() + offset, unit * matrix.size, unit * matrix.size);
}

void QrCodeItem::paintCode(QPainter *painter, const QRectF &box, const Matrix &matrix, const Style &style, bool snap)
{
    // Painted before the early return, so an empty matrix leaves a blank white box.
    painter->fillRect(box, Qt::white);
    const qreal side = qMin(box.width(), box.height());
    const QRectF area = moduleArea(QPointF(box.x() + (box.width() - side) / 2, box.y() + (box.height() - side) / 2),
                                   side, matrix, style, snap);
    if (area.isEmpty())
        return;
    const qreal unit = area.width() / matrix.size;
    painter->save();
    // Square modules are drawn without smoothing, so neighbours meet without a faint seam.
    painter->setRenderHint(QPainter::Antialiasing, style.circleModules || style.circleEyes);
    painter->setPen(Qt::NoPen);
    painter->setBrush(style.color);
    for (int y = 0; y < matrix.size; ++y) {
        for (int x = 0; x < matrix.size; ++x) {
            if (style.circleEyes && inEye(x, y, matrix.size))
                continue;
            if (!matrix.dark(x, y))
                continue;
            const QRectF cell(area.x() + x * unit, area.y() + y * unit, unit, unit);
            // The inset leaves a dot 0.92 of a module wide, so adjacent dots stay apart.
            if (style.circleModules)
                painter->drawEllipse(cell.adjusted(unit * 0.04, unit * 0.04, -unit * 0.04, -unit * 0.04));
            else
                painter->drawRect(cell);
        }
    }
    if (style.circleEyes) {
        // Each eye: a ring one module thick filling its 7 x 7 modules, a
        // white gap of one module, and a disc of 3 x 3 modules.
        const QPointF corners[] = {{0, 0}, {qreal(matrix.size - 7), 0}, {0, qreal(matrix.size - 7)}};
        for (const QPointF &c : corners) {
            const QRectF outer(area.x() + c.x() * unit, area.y() + c.y() * unit, 7 * unit, 7 * unit);
            // The path's default odd-even fill turns the inner ellipse into a hole, which makes
            // the ring.
            QPainterPath ring;
            ring.addEllipse(outer);
            ring.addEllipse(outer.adjusted(unit, unit, -unit, -unit));
            painter->drawPath(ring);
            // Two modules off each side of seven leave the disc of three.
            painter->drawEllipse(outer.adjusted(2 * unit, 2 * unit, -2 * unit, -2 * unit));
        }
    }
    painter->restore();
}

void QrCodeItem::paint(QPainter *painter)
{
    paintCode(painter, QRectF(0, 0, width(), height()), m_matrix, m_style, true);
}

#include "moc_qrcodeitem.cpp"
