/*
 * Lays out the poster once, in the constructor, and then only draws from the stored boxes. Sizes
 * are fractions of the width, and the height results from adding up the rows. paint() works in
 * logical units, so image() can reuse it under a scale, and png() encodes what image() returns.
 * Text is shrunk by fit() during layout, before paintLine() places it.
 */
#include "referralposter.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

// A negative width counts as 0. The height stays above zero even then, because the rule is at
// least 1 unit tall, so callers have to check the width separately.
ReferralPoster::ReferralPoster(Content content, qreal width)
    : m_content(std::move(content)), m_width(qMax<qreal>(0, width))
{
    // Level H is the strongest QR error correction, needed because the logo hides modules at the
    // centre. A matrix of size 0 means the link could not be encoded.
    m_matrix = QrCodeItem::encode(m_content.link, QrCodeItem::LevelH);
    const qreal w = m_width;
    const qreal pad = 0.05 * w;
    const qreal inner = w - 2 * pad;
    const qreal s = m_content.textScale;
    const QColor brand = QColor::fromRgba(kBrand);
    qreal y = pad;

    // Appends one text row at y and moves y past it. The fit comes first, since shrinking the
    // faces also changes the row height measured from them.
    const auto place = [&](Line &line, qreal gapAfter) {
        fit(line);
        const QFontMetricsF fm(line.font);
        const QFontMetricsF sm(line.strongFont);
        const qreal h = qMax(fm.height(), line.strong.isEmpty() ? 0.0 : sm.height());
        line.box = QRectF(pad, y, inner, h);
        y += h + gapAfter;
    };

    // These initialisers follow the order of Line's fields: lead, strong, tail, the two fonts, the
    // two colours and the box, which place() fills in.
    m_title = {m_content.title, {}, {}, font(0.08 * w * s, true), {}, brand, brand, {}};
    place(m_title, 0.005 * w);
    m_slogan = {m_content.slogan, {}, {}, font(0.036 * w * s, false), {}, QColor(0x75, 0x75, 0x75), {}, {}};
    place(m_slogan, 0.02 * w);

    m_rule = QRectF(2 * pad, y, w - 4 * pad, qMax<qreal>(1.0, 0.004 * w));
    y += m_rule.height() + 0.025 * w;

    QFont mono = font(0.042 * w * s, true);
    mono.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    mono.setStyleHint(QFont::Monospace);
    // The space belongs to the lead, so fit() and paintLine() count it in the width and the parts
    // need no extra gap.
    m_code = {m_content.codeLabel + u' ', m_content.code, {}, font(0.038 * w * s, false), mono,
              QColor(0x21, 0x21, 0x21), brand, {}};
    place(m_code, 0.012 * w);
    m_bonus = {m_content.usingCode + u' ', QString::number(m_content.days), u' ' + m_content.daysFree,
               font(0.038 * w * s, false), font(0.038 * w * s, true), QColor(0x21, 0x21, 0x21), brand, {}};
    place(m_bonus, 0.025 * w);

    const qreal qrSide = 0.55 * w;
    // At width 400 the code is 220 wide and starts at x = 90. The logo box is 50 wide and covers
    // about 5% of the code's area; enlarging it uses up more of the error correction.
    m_qr = QRectF((w - qrSide) / 2, y, qrSide, qrSide);
    y += qrSide + pad;
    const qreal logoSide = 0.10 * w;
    const qreal box = logoSide * 1.25;
    m_logo = QRectF(m_qr.center().x() - box / 2, m_qr.center().y() - box / 2, box, box);
    // y already includes the bottom padding, so it is the full height.
    m_height = y;
}

QrCodeItem::Style ReferralPoster::qrStyle()
{
    QrCodeItem::Style style;
    style.quietZone = false;
    style.circleModules = true;
    style.circleEyes = true;
    style.color = QColor::fromRgba(kBrand);
    return style;
}

QFont ReferralPoster::font(qreal size, bool bold) const
{
    QFont f;
    if (!m_content.family.isEmpty())
        f.setFamily(m_content.family);
    // QFont needs a pixel size above zero, so tiny or zero widths are raised to 1.
    f.setPixelSize(qMax(1, qRound(size)));
    f.setBold(bold);
    return f;
}

// Shrinks the line's faces until it fits its width (a long code).
void ReferralPoster::fit(Line &line) const
{
    // Equals the inner width the constructor uses, the width less 5% padding on each side; the two
    // have to change together.
    const qreal room = m_width * 0.9;
    // Each pass takes one pixel off both faces, so their proportion stays close. It stops when the
    // line fits, when the main face is down to 4 pixels, or after 40 passes. A line still too wide
    // keeps its last size.
    for (int guard = 0; guard < 40; ++guard) {
        const QFontMetricsF fm(line.font);
        const QFontMetricsF sm(line.strongFont);
        const qreal wide = fm.horizontalAdvance(line.lead) + fm.horizontalAdvance(line.tail)
                           + (line.strong.isEmpty() ? 0.0 : sm.horizontalAdvance(line.strong));
        if (wide <= room || line.font.pixelSize() <= 4)
            return;
        line.font.setPixelSize(line.font.pixelSize() - 1);
        if (!line.strong.isEmpty())
            line.strongFont.setPixelSize(qMax(1, line.strongFont.pixelSize() - 1));
    }
}

// The lead, the strong part and the tail side by side, centred; in a
// right-to-left language they run from the right.
void ReferralPoster::paintLine(QPainter *painter, const Line &line) const
{
    const QFontMetricsF fm(line.font);
    const QFontMetricsF sm(line.strongFont);
    struct Part
    {
        QString text;
        const QFont *font;
        QColor color;
        qreal width;
    };
    // The parts hold pointers to the fonts inside the line, so the list must not outlive it.
    QList<Part> parts;
    if (!line.lead.isEmpty())
        parts.append({line.lead, &line.font, line.color, fm.horizontalAdvance(line.lead)});
    if (!line.strong.isEmpty())
        parts.append({line.strong, &line.strongFont, line.strongColor, sm.horizontalAdvance(line.strong)});
    if (!line.tail.isEmpty())
        parts.append({line.tail, &line.font, line.color, fm.horizontalAdvance(line.tail)});
    // Only the order of the parts is reversed; the text within each part is left to Qt.
    if (m_content.direction == Qt::RightToLeft)
        std::reverse(parts.begin(), parts.end());
    qreal total = 0;
    for (const Part &p : parts)
        total += p.width;
    // Parts 60 and 100 wide around centre 200 start at x = 120.
    qreal x = line.box.center().x() - total / 2;
    // Both faces share one baseline, set by the larger ascent, so the taller face stays inside the
    // top of the box.
    const qreal baseline = line.box.top() + qMax(fm.ascent(), line.strong.isEmpty() ? 0.0 : sm.ascent());
    for (const Part &p : parts) {
        painter->setFont(*p.font);
        painter->setPen(p.color);
        painter->drawText(QPointF(x, baseline), p.text);
        x += p.width;
    }
}

// The logo: a white rounded box with the brand mark (a rounded square in the
// brand colour holding a white shield) scaled to fit.
void ReferralPoster::paintLogo(QPainter *painter) const
{
    const QRectF box = m_logo;
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::white);
    painter->drawRoundedRect(box, box.width() * 0.18, box.width() * 0.18);
    // Matches the logo side in the constructor. The box is 1.25 times as wide, so at width 400 a
    // mark of 40 sits in a box of 50 with a white margin of 5 all round.
    const qreal side = m_width * 0.10;
    const QRectF mark(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    painter->setBrush(QColor::fromRgba(kBrand));
    painter->drawRoundedRect(mark, side * 0.22, side * 0.22);
    QPainterPath shield;
    const qreal l = mark.left() + side * 0.28, r = mark.right() - side * 0.28;
    const qreal t = mark.top() + side * 0.22, b = mark.bottom() - side * 0.18;
    // The outline runs clockwise from the top centre. The two curves mirror each other about the
    // vertical axis, so a change to one needs the same change in the other.
    shield.moveTo(mark.center().x(), t);
    shield.lineTo(r, t + side * 0.1);
    shield.cubicTo(r, b - side * 0.25, mark.center().x() + side * 0.1, b - side * 0.05, mark.center().x(), b);
    shield.cubicTo(mark.center().x() - side * 0.1, b - side * 0.05, l, b - side * 0.25, l, t + side * 0.1);
    shield.closeSubpath();
    painter->setBrush(Qt::white);
    painter->drawPath(shield);
}

void ReferralPoster::paint(QPainter *painter) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->fillRect(QRectF(0, 0, m_width, m_height), Qt::white);
    paintLine(painter, m_title);
    paintLine(painter, m_slogan);
    painter->fillRect(m_rule, QColor::fromRgba(kBrand));
    paintLine(painter, m_code);
    paintLine(painter, m_bonus);
    QrCodeItem::paintCode(painter, m_qr, m_matrix, qrStyle(), false);
    // Without a code the logo is left out, while the texts are still drawn.
    if (encodes())
        paintLogo(painter);
    painter->restore();
}

QImage ReferralPoster::image(qreal ratio) const
{
    if (!encodes() || m_width <= 0 || m_height <= 0 || ratio <= 0)
        return {};
    // Rounding up keeps the last partial pixel: 333.5 units at ratio 3 are 1000.5 pixels, giving
    // 1001.
    const int w = int(std::ceil(m_width * ratio));
    const int h = int(std::ceil(m_height * ratio));
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    // The poster's own background may cover the rounded-up edge only in part; filling the whole
    // image first keeps that edge opaque white.
    out.fill(Qt::white);
    QPainter painter(&out);
    // Scaling the painter instead of laying out again keeps the proportions and fitted text of the
    // logical layout.
    painter.scale(ratio, ratio);
    paint(&painter);
    painter.end();
    return out;
}

QByteArray ReferralPoster::png(qreal ratio) const
{
    const QImage picture = image(ratio);
    if (picture.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG"))
        return {};
    return bytes;
}
