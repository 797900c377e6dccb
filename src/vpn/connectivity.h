#pragma once

#include <QList>
#include <QNetworkInterface>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Timer;

// The kinds of network connection the device uses.
enum class ConnectionKind { Wifi, Ethernet, Mobile, Vpn, Satellite, Bluetooth, Other, None };

QString connectionKindName(ConnectionKind kind);

// A source of connectivity reports: the kinds of connection in use now, and
// a report each time they change.
class ConnectivitySource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The kinds in use now ([None] when offline); absent when the question
    // cannot be answered.
    virtual std::optional<QList<ConnectionKind>> current() = 0;
    // Which facility answers ("network-information", "interface-polling", ...).
    virtual QString backendName() const = 0;

signals:
    void changed(const QList<ConnectionKind> &kinds);
};

// Qt's network information, used when a backend that knows the transport
// medium loads (NetworkManager on Linux, the system's own elsewhere).
class NetworkInformationSource final : public ConnectivitySource
{
    Q_OBJECT
public:
    // None when no such backend loads.
    static std::unique_ptr<NetworkInformationSource> tryCreate(QObject *parent = nullptr);

    std::optional<QList<ConnectionKind>> current() override;
    QString backendName() const override { return QStringLiteral("network-information"); }

private:
    explicit NetworkInformationSource(QObject *parent);
    void report();
};

// The network interfaces, read every few seconds: the fallback where no
// network information backend tells the transport medium.
class InterfacePollingSource final : public ConnectivitySource
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kPollInterval{3};

    // What the source looks at of one interface.
    struct Interface
    {
        QString name;         // "wlan0", "tun0", or the adapter's readable name
        QNetworkInterface::InterfaceType type = QNetworkInterface::Unknown;
        bool usable = false;  // up, running, not loopback, with an address
    };
    using Reader = std::function<QList<Interface>()>;

    // Reads the system's interfaces unless given another reader (tests).
    explicit InterfacePollingSource(Reader reader = {}, QObject *parent = nullptr);

    std::optional<QList<ConnectionKind>> current() override;
    QString backendName() const override { return QStringLiteral("interface-polling"); }

    // The kinds in use on these interfaces, each once, [None] when none is
    // usable.
    static QList<ConnectionKind> classify(const QList<Interface> &interfaces);
    static QList<Interface> systemInterfaces();

private:
    void poll();

    Reader m_reader;
    Timer *m_timer = nullptr;
    QList<ConnectionKind> m_last;
};

// The process-wide connectivity monitor.
class ConnectivityWatcher
{
public:
    ConnectivityWatcher() = delete;

    // Created on first use: Qt's network information when it tells the
    // transport medium, interface polling otherwise.
    static ConnectivitySource *instance();
    // Installs another source (tests); nullptr goes back to the system's.
    // The caller keeps ownership.
    static void setInstance(ConnectivitySource *source);

    static bool isConnectedResult(ConnectionKind kind) { return kind != ConnectionKind::None; }
};
