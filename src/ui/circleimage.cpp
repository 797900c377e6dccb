/*
 * Decodes a local or resource image and paints it clipped to a circle. A new source or decode size
 * leads to load(), which replaces the image and schedules a repaint; paint() fits the decoded
 * image to the current item size, so resizing needs no new decode.
 */
#include "circleimage.h"

#include "logcategories.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace {

QString circleImageFilePath(const QUrl &url)
{
    if (url.isLocalFile())
        return url.toLocalFile();
    if (url.scheme() == QLatin1String("qrc"))
        return QLatin1Char(':') + url.path();
    if (url.scheme().isEmpty())
        return url.path();
    // Other schemes, such as http, give an empty path, which load() treats as no image, without a
    // warning.
    return {};
}

} // namespace

CircleImage::CircleImage(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void CircleImage::setSource(const QUrl &source)
{
    if (source == m_source)
        return;
    m_source = source;
    load();
    emit sourceChanged();
}

void CircleImage::setSourceSize(const QSize &size)
{
    if (size == m_sourceSize)
        return;
    m_sourceSize = size;
    load();
    emit sourceChanged();
}

void CircleImage::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    load();
}

void CircleImage::load()
{
    if (!isComponentComplete())
        return; // loaded once all properties are set
    // Taken before the image is cleared, so swapping one readable file for another emits no
    // readyChanged.
    const bool wasReady = isReady();
    m_image = {};
    const QString path = circleImageFilePath(m_source);
    if (!path.isEmpty()) {
        QImageReader reader(path);
        // Has to be set before read(). A 1000x500 file with a 512x512 source size decodes to
        // 512x256.
        if (m_sourceSize.isValid() && reader.size().isValid())
            reader.setScaledSize(reader.size().scaled(m_sourceSize, Qt::KeepAspectRatio));
        m_image = reader.read();
        if (m_image.isNull())
            qCWarning(lcUi).noquote() << "[CircleImage] cannot read" << m_source.toString() << reader.errorString();
    }
    if (wasReady != isReady())
        emit readyChanged();
    update();
}

void CircleImage::paint(QPainter *painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    // In a 200x100 item a square image becomes 100x100 at x = 50, exactly around the circle; a 2:1
    // image fills the item and loses its sides to the clip.
    const QSizeF fitted = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    const double diameter = std::min(width(), height());
    QPainterPath circle;
    circle.addEllipse(QRectF((width() - diameter) / 2, (height() - diameter) / 2, diameter, diameter));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(circle);
    painter->drawImage(target, m_image);
}

#include "moc_circleimage.cpp"
