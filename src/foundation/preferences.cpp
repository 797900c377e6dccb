#include "preferences.h"

#include "storagekeys.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

Preferences *g_installed = nullptr;

std::optional<QString> textOf(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    // QSettings' INI reader turns "a, b" into a list: join it back so a text
    // with a comma reads as it was written.
    if (v.metaType().id() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

std::optional<qint64> intOf(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Secrets belong in the credential store. A write of one here is a fault of
// the caller: it is refused and named (by key, never by value).
bool refusedAsSecret(const QString &key)
{
    if (!StorageKeys::isSecret(key))
        return false;
    qWarning().noquote() << "[Preferences] Refused to keep a credential in the preferences:" << key;
    return true;
}

// The settings file holds the user's profile, devices and cached account
// data: it is made (or narrowed to) owner-only before anything is written.
// QSettings replaces the file through a temporary one that keeps the
// permissions of the file it replaces, so this holds for every later write.
void keepOwnerOnly(const QSettings &settings)
{
#ifdef Q_OS_UNIX
    if (settings.format() != QSettings::IniFormat && settings.format() != QSettings::NativeFormat)
        return;
    const QString path = settings.fileName();
    if (path.isEmpty())
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                          S_IRUSR | S_IWUSR);
    if (fd < 0)
        return; // a link or another kind of file: QSettings reports its own error
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        ::fchmod(fd, S_IRUSR | S_IWUSR);
    ::close(fd);
#else
    Q_UNUSED(settings)
#endif
}

} // namespace

Preferences &Preferences::instance()
{
    if (g_installed)
        return *g_installed;
    static SettingsPreferences platform;
    return platform;
}

void Preferences::setInstance(Preferences *prefs)
{
    g_installed = prefs;
}

SettingsPreferences::SettingsPreferences()
    : m_settings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             QStringLiteral("Tessary"), QStringLiteral("Lumvaren")))
{
}

SettingsPreferences::SettingsPreferences(const QString &iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

SettingsPreferences::~SettingsPreferences() = default;

std::optional<QString> SettingsPreferences::getString(const QString &key) const
{
    return textOf(m_settings->value(key));
}

std::optional<qint64> SettingsPreferences::getInt(const QString &key) const
{
    return intOf(m_settings->value(key));
}

void SettingsPreferences::setString(const QString &key, const QString &value)
{
    if (refusedAsSecret(key))
        return;
    keepOwnerOnly(*m_settings);
    m_settings->setValue(key, value);
    m_settings->sync();
}

void SettingsPreferences::setInt(const QString &key, qint64 value)
{
    if (refusedAsSecret(key))
        return;
    keepOwnerOnly(*m_settings);
    m_settings->setValue(key, value);
    m_settings->sync();
}

void SettingsPreferences::remove(const QString &key)
{
    keepOwnerOnly(*m_settings);
    m_settings->remove(key);
    m_settings->sync();
}

bool SettingsPreferences::contains(const QString &key) const
{
    return m_settings->contains(key);
}

std::optional<QString> MemoryPreferences::getString(const QString &key) const
{
    return textOf(m_values.value(key));
}

std::optional<qint64> MemoryPreferences::getInt(const QString &key) const
{
    return intOf(m_values.value(key));
}
