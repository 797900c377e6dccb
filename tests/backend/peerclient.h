#pragma once

#include "appsettings.h"
#include "async.h"
#include "backendpeer.h"
#include "peercase.h"
#include "peersettings.h"
#include "taskrunner.h"
#include "testpaths.h"
#include "tls.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <QCoro/QCoroSignal>

#include <chrono>
#include <memory>
#include <optional>

// What a reply ended with.
struct PeerAnswer
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    QString errorText;

    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[k, v] : headers) {
            if (k.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        }
        return QByteArray();
    }
};

// A bare HTTPS client of the local backend for tests: trusts the test CA
// only through the settings, reaches every name through the peer's host
// mapping, speaks HTTP/1.1.
class PeerClient
{
public:
    explicit PeerClient(const BackendPeer &peer) : settings(PeerSettings::forProxy(peer.proxyPort()))
    {
        m_nam = std::make_unique<QNetworkAccessManager>();
        m_nam->setProxy(lumvarenProxy(settings));
    }

    QNetworkAccessManager &nam() { return *m_nam; }

    QNetworkRequest request(const QString &url, QNetworkRequest::RedirectPolicy redirects = QNetworkRequest::ManualRedirectPolicy) const
    {
        QNetworkRequest r{QUrl(url)};
        r.setSslConfiguration(lumvarenSslConfiguration(settings));
        r.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, redirects);
        r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        r.setRawHeader("X-Platform", "windows");
        return r;
    }

    QNetworkReply *get(const QString &url, QNetworkRequest::RedirectPolicy redirects = QNetworkRequest::ManualRedirectPolicy)
    {
        return m_nam->get(request(url, redirects));
    }

    static PeerAnswer collect(QNetworkReply *reply)
    {
        PeerAnswer a;
        a.error = reply->error();
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.body = reply->readAll();
        a.headers = reply->rawHeaderPairs();
        a.errorText = reply->errorString();
        reply->deleteLater();
        return a;
    }

    // For answers that need no protocol time: a bounded wait for socket I/O.
    static PeerAnswer wait(QNetworkReply *reply)
    {
        if (!settle([reply] { return reply->isFinished(); }))
            qFatal("no answer from the local backend");
        return collect(reply);
    }

    // The answer, or absent when `limit` of fake time passed first (the
    // reply is then aborted). The fake clock moves only once the sockets
    // have been quiet for a while, so an answer that is on its way wins.
    static std::optional<PeerAnswer> waitAtMost(FakeClock &clock, QNetworkReply *reply, std::chrono::milliseconds limit)
    {
        auto finished = [](QNetworkReply *r) -> QCoro::Task<bool> {
            if (!r->isFinished())
                co_await qCoro(r, &QNetworkReply::finished);
            co_return true;
        };
        const auto outcome = runToCompletion(clock, Async::withTimeLimit(finished(reply), limit),
                                             {.realQuiet = std::chrono::milliseconds(100)});
        if (!outcome || !outcome->has_value()) {
            reply->abort();
            reply->deleteLater();
            return std::nullopt;
        }
        return collect(reply);
    }

    AppSettings settings;

private:
    std::unique_ptr<QNetworkAccessManager> m_nam;
};

// A test case with the local backend started afresh for every test and a bare
// client of it. A test class derives from QObject and from this, and starts
// and stops both from its init() and cleanup().
class PeerClientCase
{
protected:
    PeerCase m_peers; // first: it goes after the client
    BackendPeer *peer = nullptr;
    std::unique_ptr<PeerClient> client;

    FakeClock &clock() { return m_peers.clock(); }

    // False, with the reason in m_peers.errorString(), when the backend did
    // not start.
    bool startPeerAndClient()
    {
        if (!m_peers.start())
            return false;
        peer = m_peers.peer();
        client = std::make_unique<PeerClient>(*peer);
        return true;
    }

    void stopPeerAndClient()
    {
        client.reset();
        m_peers.stop();
    }
};
