#pragma once

#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>

// Keeps a repeated tap on one action from running it twice: a tap is allowed
// when the last allowed tap on the same key lies at least `interval` back.
// Measured on the monotonic clock, so changing the system time neither
// blocks nor frees an action.
class TapGuard : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static constexpr std::chrono::milliseconds kDefaultInterval{500};
    // Purchases, sign-out, code resending and ticket submission.
    static constexpr std::chrono::milliseconds kSlowInterval{1000};

    // No default constructor: QML then takes the process-wide instance from
    // create() instead of making one of its own.
    explicit TapGuard(QObject *parent) : QObject(parent) {}
    static TapGuard *instance();
    static TapGuard *create(QQmlEngine *, QJSEngine *) { return instance(); }

    // True when the tap may run; a refused tap leaves the stored time alone.
    // QML: TapGuard.allow("purchase_membership_" + id, 1000)
    Q_INVOKABLE bool allow(const QString &key, int intervalMs = 500)
    {
        return allow(key, std::chrono::milliseconds(intervalMs));
    }
    bool allow(const QString &key, std::chrono::milliseconds interval);

private:
    QHash<QString, std::chrono::milliseconds> m_lastAllowed;
};
