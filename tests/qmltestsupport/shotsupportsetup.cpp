// The settle helper's own test: ShotSupport, and a small image on disk to
// load asynchronously.
#include "shotsupport.h"

#include <QColor>
#include <QImage>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QUrl>
#include <QQmlContext>
#include <QQmlEngine>

namespace {

class ShotFixture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl imageUrl READ imageUrl CONSTANT)
public:
    QUrl imageUrl()
    {
        // Written on the first read rather than at construction; if the folder or the save fails,
        // the URL stays empty and the next read tries again.
        if (m_url.isEmpty() && m_dir.isValid()) {
            QImage image(2000, 2000, QImage::Format_RGB32);
            image.fill(QColor(10, 120, 200));
            const QString path = m_dir.filePath(QStringLiteral("large.png"));
            if (image.save(path))
                m_url = QUrl::fromLocalFile(path);
        }
        return m_url;
    }

private:
    // Deletes the folder with the image when the fixture is destroyed, so the URL is good only
    // while the fixture lives.
    QTemporaryDir m_dir;
    QUrl m_url;
};

} // namespace

void lumvarenQmlTestSetup(QQmlEngine *engine)
{
    Q_UNUSED(engine)
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    registerShotSupport();
    // Static because QML keeps a pointer to it: it has to outlive the engines that use the
    // singleton.
    static ShotFixture fixture;
    qmlRegisterSingletonInstance("Lumvaren.Test", 1, 0, "ShotFixture", &fixture);
}

#include "shotsupportsetup.moc"
