#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// What the landing screen's checks ask of the app-wide state holders. The
// application root hands in the one over the real providers; tests and the
// screens of subsystems that are not there yet use stand-ins. Tasks answer
// false when the operation failed.
class LandingChecks : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    using QObject::QObject;

    // The connection engine: whether its holder exists, and reading its state.
    virtual bool hasKorrinProvider() const = 0;
    virtual QCoro::Task<bool> readKorrinState() = 0;
    // After reading: whether the core answered at all (false: nothing
    // listens where it should).
    virtual bool isKorrinReachable() const { return true; }

    // The account state holder.
    virtual bool hasApiProvider() const = 0;
    virtual bool hasRestoredSession() const = 0;
    virtual bool isApiUnavailable() const = 0;
    virtual bool isAuthenticated() const = 0;
    virtual QCoro::Task<bool> runStartup() = 0;
    // True once the quick session check has ended; its answer is read
    // through isAuthenticated().
    virtual QCoro::Task<bool> checkAuthQuick() = 0;
    virtual QCoro::Task<bool> bootstrapGuestSilently() = 0;
    virtual QCoro::Task<bool> loadShop() = 0;
    virtual bool hasProductsAndBonuses() const = 0;

    // The settings holder.
    virtual bool hasSettingsProvider() const = 0;
    // Completes when the cached items are loaded (at once when they are).
    virtual QCoro::Task<bool> settingsLoaded() = 0;
    virtual bool hasCachedMembership() const = 0;
    virtual QString versionLabel() const = 0;
};
