#pragma once

#include "galleryservice.h"
#include "shareservice.h"

#include <QHash>
#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

// The desktop's share sheet: an in-app panel. share() asks a panel host (the
// app's window) to show the item and waits for the user: Copy puts the text,
// and a file's image, on the clipboard; Save as PNG puts a file into the
// gallery's album; either counts as shared, closing the panel as dismissed.
// With no host to show the panel the share fails.
class DesktopShareService final : public QObject, public ShareService
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
public:
    explicit DesktopShareService(std::shared_ptr<GalleryService> gallery, QObject *parent = nullptr);

    QCoro::Task<ShareOutcome> share(ShareItem item) override;

    // The panel's actions on share `id`.
    Q_INVOKABLE void copy(int id);
    Q_INVOKABLE void saveImage(int id);
    Q_INVOKABLE void close(int id);
    // Whether a panel host listens (the app's window connects on start).
    bool hasHost() const { return isSignalConnected(QMetaMethod::fromSignal(&DesktopShareService::panelRequested)); }

signals:
    // Show the panel for share `id`: its text, and whether it carries an
    // image with the file name it is saved under.
    void panelRequested(int id, const QString &text, bool hasImage, const QString &fileName);
    // The share `id` ended; the panel closes.
    void panelClosed(int id);
    // A Save as PNG went wrong; the text says why.
    void saveFailed(int id, const QString &why);

private:
    struct Pending
    {
        ShareItem item;
        std::function<void(ShareOutcome)> finish;
    };
    void end(int id, ShareOutcome outcome);

    std::shared_ptr<GalleryService> m_gallery;
    QHash<int, std::shared_ptr<Pending>> m_pending;
    int m_next = 1;
};
