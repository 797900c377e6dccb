#include "tls.h"

#include "appsettings.h"

#include "async.h"

#include "trustset.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

#include <memory>
#include <optional>
#include <utility>

#include "logcategories.h"

QSslConfiguration lumvarenSslConfiguration(const TrustSet &trust)
{
    // An explicit list also keeps the TLS backend from loading the system's
    // roots by itself on the first handshake, on the UI thread.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    config.setCaCertificates(trust.all());
    return config;
}

QSslConfiguration lumvarenSslConfiguration(const AppSettings &settings)
{
    return lumvarenSslConfiguration(TrustSet::read(settings.string(AppSettings::ExtraCaFile)));
}

namespace {

// A reading on the worker thread: the set it read, taken by the UI thread.
struct TrustReading
{
    QMutex mutex;
    std::optional<TrustSet> result;
};

struct Trust
{
    std::optional<QSslConfiguration> built;
    std::function<TrustSet()> reader;     // empty: the installation's
    std::shared_ptr<TrustReading> reading; // set while a worker reads
    std::unique_ptr<QThread> worker;
    std::shared_ptr<Latch> ready;          // opens when `built` is set
    bool workerWaitedAtQuit = false;       // the application's end waits for the worker

    ~Trust()
    {
        if (worker)
            worker->wait();
    }
};

Trust &trust()
{
    static Trust t;
    return t;
}

std::function<TrustSet()> currentReader()
{
    if (trust().reader)
        return trust().reader;
    // The settings are read here, on the UI thread; the worker gets the path.
    return [path = AppSettings::instance().string(AppSettings::ExtraCaFile)] { return TrustSet::read(path); };
}

void settle(QSslConfiguration config)
{
    Trust &t = trust();
    t.built = std::move(config);
    t.reading.reset();
    if (const std::shared_ptr<Latch> ready = std::exchange(t.ready, nullptr))
        ready->open();
}

// On the UI thread: takes the worker's set when it is the current reading
// and has ended.
void adopt(const std::shared_ptr<TrustReading> &reading)
{
    Trust &t = trust();
    if (!reading || t.reading != reading || t.built)
        return;
    std::optional<TrustSet> set;
    {
        QMutexLocker lock(&reading->mutex);
        set = std::move(reading->result);
    }
    if (!set)
        return;
    if (t.worker) {
        t.worker->wait(); // it has only the hand-over left
        t.worker.reset();
    }
    settle(lumvarenSslConfiguration(*set));
}

// Run as the application object goes: a reading still under way ends first.
// The TLS library tears itself down at exit, before static objects go, and a
// worker still parsing certificates then would crash the process.
void finishTrustWorker()
{
    Trust &t = trust();
    t.workerWaitedAtQuit = false;
    if (t.worker)
        t.worker->wait();
}

} // namespace

void startLumvarenTrust()
{
    Trust &t = trust();
    if (t.built || t.worker)
        return;
    if (!t.workerWaitedAtQuit && QCoreApplication::instance()) {
        qAddPostRoutine(finishTrustWorker);
        t.workerWaitedAtQuit = true;
    }
    auto reading = std::make_shared<TrustReading>();
    t.reading = reading;
    if (!t.ready)
        t.ready = std::make_shared<Latch>();
    t.worker.reset(QThread::create([reading, read = currentReader()] {
#ifdef Q_OS_LINUX
        // Below the UI thread: the read runs while the first page is built
        // and must not take the cores that page needs (Qt's thread
        // priorities do not reach ordinary Linux threads; a thread's nice
        // value does).
        ::setpriority(PRIO_PROCESS, 0, 10);
#endif
        TrustSet set = read();
        {
            QMutexLocker lock(&reading->mutex);
            reading->result = std::move(set);
        }
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [reading] { adopt(reading); }, Qt::QueuedConnection);
    }));
    t.worker->setObjectName(QStringLiteral("trust set"));
    t.worker->start(QThread::LowestPriority);
}

QCoro::Task<> lumvarenTrustReady()
{
    if (trust().built)
        co_return;
    startLumvarenTrust();
    if (const std::shared_ptr<Latch> ready = trust().ready)
        co_await ready->wait();
}

QSslConfiguration lumvarenSslConfiguration()
{
    Trust &t = trust();
    if (t.built)
        return *t.built;
    if (t.worker) {
        // Asked before the hand-over: wait for the worker, not for the event loop.
        t.worker->wait();
        adopt(t.reading);
        if (t.built)
            return *t.built;
    }
    settle(lumvarenSslConfiguration(currentReader()()));
    return *t.built;
}

bool lumvarenTrustBuilt()
{
    return trust().built.has_value();
}

bool lumvarenTrustReading()
{
    return !trust().built && trust().reading != nullptr;
}

void setLumvarenTrustReader(std::function<TrustSet()> reader)
{
    Trust &t = trust();
    if (t.worker) {
        t.worker->wait();
        t.worker.reset();
    }
    t.reading.reset();
    t.built.reset();
    t.reader = std::move(reader);
    // Anyone still waiting reads with the new reader when resumed.
    if (const std::shared_ptr<Latch> ready = std::exchange(t.ready, nullptr))
        ready->open();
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
