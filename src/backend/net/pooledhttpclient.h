#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// The HTTP client every backend call and discovery fetch goes through. It keeps
// connections alive between requests, counts what is in flight on it and can
// be retired: a retired client takes no new work, lets running requests end
// and then closes its connections. Retiring the shared client is how the
// program gets fresh connections (network change, tunnel stopped, a first
// attempt that failed in transport).
//
// HTTP/1.1 only, redirects are never followed (the caller sees the 3xx and its
// Location), TLS is verified against the installation's trust.
class PooledHttpClient : public QObject
{
    Q_OBJECT
public:
    // A kept-alive connection idle this long is closed.
    static constexpr std::chrono::seconds kIdleTimeout{45};
    // A request that is not on its way within this (waiting for a pooled
    // connection, TCP and TLS set-up) fails with a socket error whose text
    // begins "HTTP connection timed out".
    static constexpr std::chrono::seconds kConnectTimeout{10};
    static constexpr const char *kConnectTimeoutMessage = "HTTP connection timed out";

    ~PooledHttpClient() override;

    // The process-wide client; created on first use and after each reset.
    static PooledHttpClient *shared();
    // A new client with its own connection pool.
    static PooledHttpClient *create(QObject *parent = nullptr);
    // Drops the shared client so the next user creates a new one, and retires
    // the old one. With `seen` given, does nothing unless it is still the
    // shared client (another caller already reset it).
    static void resetShared(PooledHttpClient *seen = nullptr);
    static bool hasShared();

    // Sends one request; the reply belongs to the caller (deleteLater it).
    // `method` is GET, POST, PUT or DELETE; `body` is sent when `hasBody`.
    QNetworkReply *send(QNetworkRequest request, const QByteArray &method, const QByteArray &body = QByteArray(),
                        bool hasBody = false);

    void retire();
    void closeIfIdle();
    void close();

    int inFlight() const { return m_inFlight; }
    // Requests under way in every client of the process, retired ones too.
    static int inFlightEverywhere();
    bool isRetired() const { return m_retired; }
    bool isClosed() const { return m_closed; }

    // True when `reply` ended because its connection could not be set up in
    // time (the message then begins "HTTP connection timed out").
    static bool isConnectTimeout(const QNetworkReply *reply);
    // How many times `reply`'s request went out on the wire. A request with
    // a body goes out at most once: when its connection closes before the
    // answer, the reply ends with ContentReSendError rather than being sent
    // again. One without a body may be sent again by Qt on a new connection.
    static int wireSends(const QNetworkReply *reply);
    static constexpr const char *kClosedBeforeAnswerMessage = "Connection closed before the answer";

signals:
    void closed();

private:
    explicit PooledHttpClient(QObject *parent);
    void ended();
    void deleteWhenUnused();

    QNetworkAccessManager *m_nam = nullptr;
    int m_inFlight = 0;
    int m_alive = 0; // replies not yet destroyed
    bool m_retired = false;
    bool m_closed = false;
};
