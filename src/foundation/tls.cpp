#include "tls.h"

#include "appsettings.h"

#include "async.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSslCertificate>

#include <memory>
#include <optional>
#include <utility>

#include "logcategories.h"

QSslConfiguration lumvarenSslConfiguration(const AppSettings &settings)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QString caFile = settings.string(AppSettings::ExtraCaFile);
    if (!caFile.isEmpty()) {
        const auto certs = QSslCertificate::fromPath(caFile, QSsl::Pem);
        if (certs.isEmpty()) {
            qCWarning(lcFoundation) << "no certificate in" << caFile;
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

struct Trust
{
    std::optional<QSslConfiguration> built;
    std::shared_ptr<Latch> hold; // open: the trust may be built
};

Trust &trust()
{
    static Trust t;
    return t;
}

const QSslConfiguration &builtTrust()
{
    Trust &t = trust();
    if (!t.built)
        t.built = lumvarenSslConfiguration(AppSettings::instance());
    return *t.built;
}

} // namespace

void holdLumvarenTrust()
{
    Trust &t = trust();
    if (!t.built && !t.hold)
        t.hold = std::make_shared<Latch>();
}

void releaseLumvarenTrust()
{
    if (const std::shared_ptr<Latch> hold = std::exchange(trust().hold, nullptr))
        hold->open();
}

QCoro::Task<> lumvarenTrustReady()
{
    if (const std::shared_ptr<Latch> hold = trust().hold)
        co_await hold->wait();
    (void)builtTrust();
}

QSslConfiguration lumvarenSslConfiguration()
{
    return builtTrust();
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
        qCWarning(lcFoundation) << "ignoring malformed proxy setting" << proxy;
        return QNetworkProxy(QNetworkProxy::NoProxy);
    }
    return QNetworkProxy(QNetworkProxy::HttpProxy, proxy.left(colon), static_cast<quint16>(port));
}

QNetworkProxy lumvarenProxy()
{
    return lumvarenProxy(AppSettings::instance());
}
