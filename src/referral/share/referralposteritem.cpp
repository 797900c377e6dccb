/*
 * Connects the poster to QML properties, the current language and the item's width. Setters only
 * store a value and emit contentChanged; the constructor routes that signal and the language
 * change to relayout(), which updates the implicit height and asks for a repaint. No poster is
 * kept: painting, measuring and exporting each build one from the present state.
 */
#include "referralposteritem.h"

#include "applocalizations.h"

#include <QPainter>

ReferralPosterItem::ReferralPosterItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setFillColor(Qt::white);
    connect(AppLocalizations::instance(), &AppLocalizations::languageChanged, this, &ReferralPosterItem::relayout);
    // Connected in the constructor, before outside listeners can attach, so the implicit height is
    // already up to date when they hear of a change.
    connect(this, &ReferralPosterItem::contentChanged, this, &ReferralPosterItem::relayout);
}

void ReferralPosterItem::setCode(const QString &code)
{
    if (code == m_code)
        return;
    m_code = code;
    emit contentChanged();
}

void ReferralPosterItem::setLink(const QString &link)
{
    if (link == m_link)
        return;
    m_link = link;
    emit contentChanged();
}

void ReferralPosterItem::setDays(qint64 days)
{
    if (days == m_days)
        return;
    m_days = days;
    emit contentChanged();
}

void ReferralPosterItem::setTextScale(qreal scale)
{
    if (qFuzzyCompare(scale, m_textScale))
        return;
    m_textScale = scale;
    emit contentChanged();
}

bool ReferralPosterItem::failed() const
{
    return !poster().encodes();
}

// Each call lays out the texts and encodes the link again, so a caller needing several results
// should keep the returned poster. The family stays empty, which selects the application's font.
ReferralPoster ReferralPosterItem::poster() const
{
    const AppLocalizations *l10n = AppLocalizations::instance();
    ReferralPoster::Content c;
    c.code = m_code;
    c.link = m_link;
    c.days = m_days;
    c.title = l10n->appTitle();
    c.slogan = QStringLiteral("Privacy behind every connection");
    c.codeLabel = l10n->referralCodeLabel();
    c.usingCode = l10n->usingCodeForExtra();
    c.daysFree = l10n->daysFree();
    c.textScale = m_textScale;
    c.direction = l10n->rightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    return ReferralPoster(c, width());
}

void ReferralPosterItem::relayout()
{
    // A poster of width 0 still reports some height, so the item asks for none until it has a
    // width.
    setImplicitHeight(width() > 0 ? poster().height() : 0);
    update();
}

void ReferralPosterItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // The layout depends on width alone; a height change, often caused by relayout() itself, needs
    // no new one.
    if (newGeometry.width() != oldGeometry.width())
        relayout();
}

bool ReferralPosterItem::isOnScreen() const
{
    return window() && isVisible() && width() > 0 && height() > 0;
}

QByteArray ReferralPosterItem::renderPng() const
{
    return poster().png(ReferralPoster::kPixelRatio);
}

void ReferralPosterItem::paint(QPainter *painter)
{
    poster().paint(painter);
}

#include "moc_referralposteritem.cpp"
