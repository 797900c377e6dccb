/*
 * Feeds a QML page with the account's devices, reading the count, limit, loading flag and error
 * from the provider in m_env at each call instead of keeping copies. The provider's signals are
 * funnelled into changed(), on which bindings read those getters again. Setting another
 * environment moves the connections first and signals afterwards. Removing a device is a coroutine
 * that waits for the provider and reports the outcome as a message, so it guards against the page
 * or the provider going away meanwhile.
 */
#include "devicesscreen.h"

#include "apiprovider.h"
#include "applocalizations.h"
#include "haptics.h"
#include "jsonlistmodel.h"
#include "korrinmessenger.h"

#include <QClipboard>
#include <QGuiApplication>

DevicesScreen::DevicesScreen(QObject *parent) : QObject(parent), m_env(AccountEnvironment::app())
{
    connectProviders();
}

void DevicesScreen::setEnvironment(AccountEnvironment environment)
{
    m_env = std::move(environment);
    connectProviders();
    emit changed();
}

// Drops the links to the previous provider first. Without that, a replaced provider that still
// lives would go on firing changed(), and a second call with the same provider would make it fire
// twice.
void DevicesScreen::connectProviders()
{
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    if (ApiProvider *api = m_env.api) {
        m_connections << connect(api->account(), &AccountState::changed, this, &DevicesScreen::changed)
                      << connect(api->devicesOrders(), &DevicesOrdersState::changed, this, &DevicesScreen::changed)
                      << connect(api->devicesOrders()->deviceModel(), &QAbstractItemModel::modelReset, this,
                                 &DevicesScreen::changed);
    }
}

QObject *DevicesScreen::devices() const
{
    return m_env.api ? m_env.api->devicesOrders()->deviceModel() : nullptr;
}

int DevicesScreen::deviceCount() const
{
    return m_env.api ? int(m_env.api->devicesOrders()->devices().size()) : 0;
}

QString DevicesScreen::usage() const
{
    // Without a provider the text keeps its form: 0 devices against the default limit.
    const int limit = m_env.api ? m_env.api->devicesOrders()->deviceLimit() : DevicesOrdersState::kDefaultDeviceLimit;
    return QString::number(deviceCount()) + QStringLiteral(" / ") + QString::number(limit);
}

bool DevicesScreen::isLoading() const
{
    return m_env.api && m_env.api->account()->isLoading();
}

QString DevicesScreen::lastError() const
{
    return m_env.api ? m_env.api->account()->lastErrorText() : QString();
}

bool DevicesScreen::hasError() const
{
    return m_env.api && m_env.api->account()->lastError().has_value();
}

QString DevicesScreen::maskSerial(const QString &serial)
{
    // Up to 8 characters, the first 4 and the last 4 would already show the whole serial.
    // "123456789" becomes "1234••••6789"; the number of dots is fixed and does not tell how many
    // characters are hidden.
    if (serial.size() <= 8)
        return serial;
    return serial.left(4) + QStringLiteral("••••") + serial.right(4);
}

QString DevicesScreen::platformLabel(const QString &system)
{
    // Whole names are compared without regard to case, so "IOS" gives "iOS". An unlisted name
    // comes back in its own spelling, which is why the original is returned and not s.
    const QString s = system.toLower();
    if (s == u"mobile")
        return AppLocalizations::instance()->mobile();
    if (s == u"desktop")
        return AppLocalizations::instance()->desktop();
    if (s == u"ios")
        return QStringLiteral("iOS");
    if (s == u"android")
        return QStringLiteral("Android");
    if (s == u"windows")
        return QStringLiteral("Windows");
    if (s == u"macos" || s == u"mac")
        return QStringLiteral("macOS");
    if (s == u"linux")
        return QStringLiteral("Linux");
    return system;
}

QString DevicesScreen::platformIcon(const QString &system)
{
    // Unlike platformLabel(), this looks for the name inside the text, so "Windows 11" still gives
    // "desktop".
    const QString s = system.toLower();
    if (s.contains(u"ios"))
        return QStringLiteral("phone");
    if (s.contains(u"android"))
        return QStringLiteral("android");
    if (s.contains(u"macos"))
        return QStringLiteral("laptop");
    if (s.contains(u"windows") || s.contains(u"linux"))
        return QStringLiteral("desktop");
    return QStringLiteral("device");
}

QCoro::Task<> DevicesScreen::refresh()
{
    QPointer<ApiProvider> api(m_env.api);
    if (!api)
        co_return;
    auto load = api->devicesOrders()->loadDevices();
    co_await std::move(load);
}

// Takes the map by value, so the coroutine keeps its own copy even when the caller's is gone.
QCoro::Task<> DevicesScreen::removeDevice(QVariantMap device)
{
    QPointer<DevicesScreen> self(this);
    QPointer<ApiProvider> api(m_env.api);
    const QString serial = device.value(QStringLiteral("serial")).toString();
    if (serial.isEmpty()) {
        KorrinMessenger::instance()->showError(QStringLiteral("Device ID not found"), m_view);
        co_return;
    }
    // This device never goes from here: signing out is the way to release it.
    if (device.value(QStringLiteral("is_current")).toBool() || !api)
        co_return;
    auto remove = api->devicesOrders()->removeDevice(serial);
    const bool removed = co_await std::move(remove);
    // The page may have been destroyed during the wait, so members are reached through self from
    // here on.
    if (!self)
        co_return;
    if (removed) {
        KorrinMessenger::instance()->showSuccess(AppLocalizations::instance()->deviceRemovedSuccessfully(), self->m_view);
        co_return;
    }
    // A provider that vanished during the wait leaves the error empty, and the general text is
    // shown.
    const QString error = api ? api->account()->lastErrorText() : QString();
    KorrinMessenger::instance()->showError(error.isEmpty() ? AppLocalizations::instance()->somethingWentWrong() : error,
                                           self->m_view);
}

void DevicesScreen::copySerial(const QString &serial)
{
    Haptics::instance()->tap();
    QGuiApplication::clipboard()->setText(serial);
    KorrinMessenger::instance()->showSuccess(AppLocalizations::instance()->copiedToClipboard(), m_view);
}

#include "moc_devicesscreen.cpp"
