#include "tls.h"

#include "appsettings.h"

#include <QFile>
#include <QFuture>
#include <QLoggingCategory>
#include <QMutex>
#include <QPromise>
#include <QSslCertificate>
#include <QThreadPool>

#include <QCoro/QCoroFuture>

#include <memory>

Q_LOGGING_CATEGORY(lcTls, "Tls")

QSslConfiguration lumvarenSslConfiguration(const AppSettings &settings)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QString caFile = settings.string(AppSettings::ExtraCaFile);
    if (!caFile.isEmpty()) {
        const auto certs = QSslCertificate::fromPath(caFile, QSsl::Pem);
        if (certs.isEmpty()) {
            qCWarning(lcTls) << "no certificate in" << caFile;
        } else {
            // The default configuration lists no roots: the system's are
            // loaded on demand, and only while the list is left alone. A list
            // with the extra CA alone would trust nothing else, so the
            // system's roots go in first.
            QList<QSslCertificate> roots = config.caCertificates();
            if (roots.isEmpty())
                roots = QSslConfiguration::systemCaCertificates();
            config.setCaCertificates(roots + certs);
        }
    }
    return config;
}

namespace {

QFuture<QSslConfiguration> sharedTrust()
{
    static QMutex mutex;
    static QFuture<QSslConfiguration> built;
    const QMutexLocker lock(&mutex);
    if (!built.isValid()) {
        auto promise = std::make_shared<QPromise<QSslConfiguration>>();
        built = promise->future();
        promise->start();
        // The settings are read here, on the caller's thread; the worker
        // gets its own copy.
        QThreadPool::globalInstance()->start([promise, settings = AppSettings::instance()] {
            promise->addResult(lumvarenSslConfiguration(settings));
            promise->finish();
        });
    }
    return built;
}

} // namespace

void prepareLumvarenTrust()
{
    sharedTrust();
}

QCoro::Task<> lumvarenTrustReady()
{
    const QFuture<QSslConfiguration> trust = sharedTrust();
    if (!trust.isFinished())
        co_await trust;
}

QSslConfiguration lumvarenSslConfiguration()
{
    return sharedTrust().result();
}

QNetworkProxy lumvarenProxy(const AppSettings &settings)
{
    const QString proxy = settings.string(AppSettings::Proxy);
    const qsizetype colon = proxy.lastIndexOf(QLatin1Char(':'));
    if (proxy.isEmpty() || colon <= 0)
        return QNetworkProxy(QNetworkProxy::NoProxy);
    bool ok = false;
    const int port = proxy.mid(colon + 1).toInt(&ok);
    if (!ok || port <= 0 || port > 65535) {
        qCWarning(lcTls) << "ignoring malformed proxy setting" << proxy;
        return QNetworkProxy(QNetworkProxy::NoProxy);
    }
    return QNetworkProxy(QNetworkProxy::HttpProxy, proxy.left(colon), static_cast<quint16>(port));
}

QNetworkProxy lumvarenProxy()
{
    return lumvarenProxy(AppSettings::instance());
}
