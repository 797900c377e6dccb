#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// Where saved images go: the platform's photo gallery. A desktop has none:
// images are saved as PNG files in an album folder under the user's
// Pictures folder.
class GalleryService
{
public:
    virtual ~GalleryService() = default;
    // Whether the app may save images now, and asking for it.
    virtual QCoro::Task<bool> hasAccess() = 0;
    virtual QCoro::Task<bool> requestAccess() = 0;
    // Saves `png` under `name` in `album`; the saved file's path, or nothing
    // with the reason in `why`.
    virtual QCoro::Task<std::optional<QString>> save(QByteArray png, QString name, QString album, QString *why) = 0;
};
