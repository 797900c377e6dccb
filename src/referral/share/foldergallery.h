#pragma once

#include "galleryservice.h"

#include <QString>

// The desktop's gallery: an album is a folder under the Pictures folder (or
// under the root a test gives), an image a "<name>.png" file in it. Access
// means the album folder can be made and written to. A name never leaves
// its album: anything but letters, digits, "_", "-" and "." is replaced,
// and a name made only of dots is refused.
class FolderGallery final : public GalleryService
{
public:
    explicit FolderGallery(QString root = QString());

    QCoro::Task<bool> hasAccess() override;
    QCoro::Task<bool> requestAccess() override;
    QCoro::Task<std::optional<QString>> save(QByteArray png, QString name, QString album, QString *why) override;

    QString root() const { return m_root; }
    static QString safeName(const QString &name);

private:
    bool writable(const QString &album) const;

    QString m_root;
};
