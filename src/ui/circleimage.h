#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// An image fitted into the item (aspect kept, centred) and clipped to the
// circle inscribed in it. The file is decoded once at `sourceSize`.
class CircleImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    /// A local file or resource (file:, qrc: or a plain path).
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    /// Size the file is decoded at.
    Q_PROPERTY(QSize sourceSize READ sourceSize WRITE setSourceSize NOTIFY sourceChanged)
    /// The file was read; false for none or an unreadable one.
    Q_PROPERTY(bool ready READ isReady NOTIFY readyChanged)
public:
    explicit CircleImage(QQuickItem *parent = nullptr);

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    QSize sourceSize() const { return m_sourceSize; }
    void setSourceSize(const QSize &size);
    bool isReady() const { return !m_image.isNull(); }

    void paint(QPainter *painter) override;

protected:
    void componentComplete() override;

signals:
    void sourceChanged();
    void readyChanged();

private:
    void load();

    QUrl m_source;
    QSize m_sourceSize{512, 512};
    QImage m_image;
};
