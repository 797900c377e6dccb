#pragma once

#include "accountenvironment.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// The devices page: the account's devices as ApiProvider holds them, how
// many of the allowed ones are in use, a device's details with its serial
// (masked, copied whole), and the removal of any device but this one.
class DevicesScreen : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The page item the messages belong to.
    Q_PROPERTY(QObject *view MEMBER m_view NOTIFY viewChanged)
    Q_PROPERTY(bool hasApi READ hasApi CONSTANT)
    /// The provider's device rows (name, system, serial, is_current...).
    Q_PROPERTY(QObject *devices READ devices CONSTANT)
    Q_PROPERTY(int deviceCount READ deviceCount NOTIFY changed)
    /// "3 / 10": the devices in use and the limit.
    Q_PROPERTY(QString usage READ usage NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    /// The last error of the account state; the list area then shows it.
    Q_PROPERTY(QString lastError READ lastError NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
public:
    explicit DevicesScreen(QObject *parent = nullptr);

    void setEnvironment(AccountEnvironment environment);

    bool hasApi() const { return bool(m_env.api); }
    QObject *devices() const;
    int deviceCount() const;
    QString usage() const;
    bool isLoading() const;
    QString lastError() const;
    bool hasError() const;

    // Up to 8 characters as they are; longer: the first 4, "••••", the last 4.
    Q_INVOKABLE static QString maskSerial(const QString &serial);
    Q_INVOKABLE static QString platformLabel(const QString &system);
    // "phone", "android", "laptop", "desktop" or "device".
    Q_INVOKABLE static QString platformIcon(const QString &system);

    QCoro::Task<> refresh();
    QCoro::Task<> removeDevice(QVariantMap device);
    Q_INVOKABLE void startRefresh() { refresh(); }
    Q_INVOKABLE void remove(const QVariantMap &device) { removeDevice(device); }
    Q_INVOKABLE void copySerial(const QString &serial);
    // Leaves the page.
    Q_INVOKABLE void back() { m_env.popWith(QVariant()); }

signals:
    void viewChanged();
    void changed();

private:
    void connectProviders();

    QPointer<QObject> m_view;
    AccountEnvironment m_env;
    QList<QMetaObject::Connection> m_connections;
};
