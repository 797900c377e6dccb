#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class QSettings;

// The platform's key-value preferences: texts, integers and booleans under
// full key names ("tessary.lumvaren.v1.api_endpoint_encoded"). Reads answer
// from memory; writes go to the backing store at once. Secrets never go here.
class Preferences
{
public:
    virtual ~Preferences() = default;

    virtual std::optional<QString> getString(const QString &key) const = 0;
    virtual std::optional<qint64> getInt(const QString &key) const = 0;
    virtual void setString(const QString &key, const QString &value) = 0;
    virtual void setInt(const QString &key, qint64 value) = 0;
    virtual void remove(const QString &key) = 0;
    virtual bool contains(const QString &key) const = 0;

    // The process-wide store: a QSettings file of the user's unless a test
    // installed another one.
    static Preferences &instance();
    // Installs `prefs` (nullptr restores the platform store). The caller keeps
    // ownership and uninstalls before destroying it.
    static void setInstance(Preferences *prefs);
};

// Preferences over QSettings (the registry on Windows, an INI file elsewhere).
// Writes of a secret key (the session token) are refused: secrets live in the
// credential store.
class SettingsPreferences final : public Preferences
{
public:
    SettingsPreferences();                            // the user's own store
    explicit SettingsPreferences(const QString &iniPath); // a given file
    ~SettingsPreferences() override;

    std::optional<QString> getString(const QString &key) const override;
    std::optional<qint64> getInt(const QString &key) const override;
    void setString(const QString &key, const QString &value) override;
    void setInt(const QString &key, qint64 value) override;
    void remove(const QString &key) override;
    bool contains(const QString &key) const override;

private:
    std::unique_ptr<QSettings> m_settings;
};

// Preferences that live in memory only (tests).
class MemoryPreferences final : public Preferences
{
public:
    std::optional<QString> getString(const QString &key) const override;
    std::optional<qint64> getInt(const QString &key) const override;
    void setString(const QString &key, const QString &value) override { m_values.insert(key, value); }
    void setInt(const QString &key, qint64 value) override { m_values.insert(key, value); }
    void remove(const QString &key) override { m_values.remove(key); }
    bool contains(const QString &key) const override { return m_values.contains(key); }

private:
    QHash<QString, QVariant> m_values;
};
