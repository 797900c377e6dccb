/*
 * Carries a share from a suspended coroutine to a panel and back. share() stores a pending entry
 * under a fresh id and announces it; copy(), saveImage() and close() look that id up, and end()
 * removes the entry, sets the outcome and wakes the coroutine.
 */
#include "desktopshareservice.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <QCoro/QCoroSignal>

DesktopShareService::DesktopShareService(std::shared_ptr<GalleryService> gallery, QObject *parent)
    : QObject(parent)
    , m_gallery(std::move(gallery))
{
}

QCoro::Task<ShareOutcome> DesktopShareService::share(ShareItem item)
{
    if (!hasHost())
        co_return ShareOutcome::failed;
    const int id = m_next++;
    auto pending = std::make_shared<Pending>();
    pending->item = std::move(item);
    std::optional<ShareOutcome> outcome;
    QPointer<DesktopShareService> self(this);
    pending->finish = [&outcome](ShareOutcome o) { outcome = o; };
    m_pending.insert(id, pending);
    // The entry is inserted before this signal, so a host that answers inside its slot finds it.
    // The outcome is then already set and the loop is skipped.
    emit panelRequested(id, pending->item.text, pending->item.hasFile(), pending->item.fileName);
    while (!outcome) {
        if (!self)
            co_return ShareOutcome::failed;
        // panelClosed fires for every share, so a wake-up may belong to another id; the loop waits
        // until this share's own outcome is set.
        co_await qCoro(this, &DesktopShareService::panelClosed);
    }
    co_return *outcome;
}

void DesktopShareService::copy(int id)
{
    const auto pending = m_pending.value(id);
    if (!pending)
        return;
    auto *mime = new QMimeData;
    mime->setText(pending->item.text);
    if (pending->item.hasFile()) {
        // Bytes that do not decode as PNG leave the text alone on the clipboard, and the share
        // still counts as done.
        const QImage image = QImage::fromData(pending->item.fileBytes, "PNG");
        if (!image.isNull())
            mime->setImageData(image);
    }
    QGuiApplication::clipboard()->setMimeData(mime);
    end(id, ShareOutcome::shared);
}

void DesktopShareService::saveImage(int id)
{
    const auto pending = m_pending.value(id);
    if (!pending || !pending->item.hasFile() || !m_gallery)
        return;
    // The lambda captures nothing: parameters are copied into the coroutine frame, whereas
    // captures would die with the temporary lambda at the first suspension. Holding the entry
    // keeps the image bytes alive if the share ends meanwhile.
    [](QPointer<DesktopShareService> self, std::shared_ptr<GalleryService> gallery, std::shared_ptr<Pending> p,
       int id) -> QCoro::Task<> {
        QString why;
        const QString name = QFileInfo(p->item.fileName).completeBaseName();
        const std::optional<QString> saved = co_await gallery->save(p->item.fileBytes, name, QStringLiteral("Lumvaren"), &why);
        if (!self)
            co_return;
        // A failed save leaves the share pending, so the user can try again, copy or close.
        if (!saved) {
            emit self->saveFailed(id, why);
            co_return;
        }
        self->end(id, ShareOutcome::shared);
    }(this, m_gallery, pending, id);
}

void DesktopShareService::close(int id)
{
    end(id, ShareOutcome::dismissed);
}

void DesktopShareService::end(int id, ShareOutcome outcome)
{
    // Taking the entry out lets only the first ending count. If close() comes during a save, the
    // outcome is dismissed and the save's later call does nothing.
    const auto pending = m_pending.take(id);
    if (!pending)
        return;
    pending->finish(outcome);
    emit panelClosed(id);
}

#include "moc_desktopshareservice.cpp"
