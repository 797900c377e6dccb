/*
 * Stores PNG images as files in album folders below one root. save() reduces album and file name
 * to plain characters, makes the folder, picks a free name and writes the file. The access checks
 * go through writable(), which tries a real write in the default album.
 */
#include "foldergallery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

constexpr const char *kDefaultAlbum = "Lumvaren";

} // namespace

FolderGallery::FolderGallery(QString root)
    : m_root(root.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) : std::move(root))
{
    // The platform may report no pictures location; the home folder's "Pictures" is used then.
    if (m_root.isEmpty())
        m_root = QDir::home().filePath(QStringLiteral("Pictures"));
}

QString FolderGallery::safeName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        // Path separators fall outside this set, so "a/b c" becomes "a_b_c" and stays one path
        // component. Letters beyond ASCII become "_" as well.
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
                           || c == u'_' || c == u'-' || c == u'.';
        out.append(plain ? c : u'_');
    }
    // An empty name, "." and ".." all give an empty string, which save() treats as a refusal.
    if (out.isEmpty() || out.count(u'.') == out.size())
        return QString();
    return out;
}

bool FolderGallery::writable(const QString &album) const
{
    const QString folder = QDir(m_root).filePath(album);
    if (!QDir().mkpath(folder))
        return false;
    // Creating a file tests the folder itself instead of relying on permission flags. The probe is
    // deleted when it goes out of scope, but the folder made above stays.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".access-XXXXXX")));
    return probe.open();
}

QCoro::Task<bool> FolderGallery::hasAccess()
{
    co_return writable(QString::fromLatin1(kDefaultAlbum));
}

QCoro::Task<bool> FolderGallery::requestAccess()
{
    // Nothing to ask on a desktop: the folder can be written or not.
    co_return writable(QString::fromLatin1(kDefaultAlbum));
}

QCoro::Task<std::optional<QString>> FolderGallery::save(QByteArray png, QString name, QString album, QString *why)
{
    const QString safeAlbum = safeName(album);
    const QString safeFile = safeName(name);
    if (safeAlbum.isEmpty() || safeFile.isEmpty()) {
        if (why)
            *why = QStringLiteral("not a file name");
        co_return std::nullopt;
    }
    const QString folder = QDir(m_root).filePath(safeAlbum);
    if (!QDir().mkpath(folder)) {
        if (why)
            *why = QStringLiteral("cannot make the folder %1").arg(folder);
        co_return std::nullopt;
    }
    // With "poster.png" taken, the next image becomes "poster (2).png", then "poster (3).png".
    QString path = QDir(folder).filePath(safeFile + QStringLiteral(".png"));
    // A name already taken gets a number rather than replacing the image.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(QStringLiteral("%1 (%2).png").arg(safeFile).arg(n));
    // QSaveFile writes to a temporary file and moves it to the path only in commit(), so a failed
    // or short write leaves no partial image there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
        if (why)
            *why = file.errorString();
        co_return std::nullopt;
    }
    co_return path;
}
