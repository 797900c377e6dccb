/*
 * Puts new content in place of a file by writing it under a temporary name first and renaming that
 * over the target as the last step, so a failure before the rename leaves the old target
 * untouched.
 */
#include "rulesetfiles.h"

#include <QDir>
#include <QFile>

#include <filesystem>
#include <system_error>

namespace RuleSetFiles {

bool replace(const QString &from, const QString &to)
{
    // std::filesystem::rename replaces an existing target in one step on
    // every platform (QFile::rename refuses to).
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(QDir::toNativeSeparators(from).toStdU16String()),
                            std::filesystem::path(QDir::toNativeSeparators(to).toStdU16String()), error);
    return !error;
}

bool replaceWith(const QString &target, const QString &suffix, const QByteArray &bytes)
{
    const QString temporary = target + suffix;
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as a failure. The error state is read again after close(), because
    // closing can fail too.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (written && file.error() == QFileDevice::NoError && replace(temporary, target))
        return true;
    QFile::remove(temporary);
    return false;
}

} // namespace RuleSetFiles
