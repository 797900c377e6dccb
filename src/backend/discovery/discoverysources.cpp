/*
 * Reads the public places a discovery run learns from and turns the answers into short results:
 * the kind of network, the place the trace page reports, the signpost's redirect target and the
 * seed list. Settings supply the URLs, and DiscoveryHttp::get does the reads. resolveSignpost
 * leaves the Location header and the coordinates parsed from it in members, and fetchSeedList
 * builds its source list from them, so the signpost belongs before the seed list. The sources are
 * fetched side by side, share one SeedListFetch and compete through pickSourceWinner, where list
 * order outranks speed within a grace time.
 */
#include "discoverysources.h"

#include "appsettings.h"
#include "async.h"
#include "clock.h"
#include "connectivitywatcher.h"
#include "discoverycontext.h"
#include "discoveryhttp.h"
#include "seedpool.h"

#include <QHostInfo>
#include <QUrl>

namespace discoverysources_detail {

QString orNull(const std::optional<QString> &value)
{
    return value.value_or(QStringLiteral("null"));
}

// Trimming makes a setting of blanks count as empty, which the callers' isEmpty checks rely on.
QString settingText(const char *key)
{
    return AppSettings::instance().string(QString::fromLatin1(key)).trimmed();
}

// Lower case, because callers compare it with a lowered host; empty when the setting holds no URL
// with a host.
QString rawContentHost()
{
    return QUrl(settingText(AppSettings::RawContentBase)).host().toLower();
}

// Held by shared_ptr, so the lookup's callback still finds its latch and flag if it runs after the
// waiting coroutine has gone on.
struct HostLookup
{
    Latch done;
    bool found = false;
};

// Resolves the probe host; true when at least one address came back.
QCoro::Task<bool> resolveProbeHost(QString host)
{
    auto lookup = std::make_shared<HostLookup>();
    const int id = QHostInfo::lookupHost(host, &lookup->done, [lookup](const QHostInfo &info) {
        if (info.error() == QHostInfo::NoError) {
            const QList<QHostAddress> addresses = info.addresses();
            lookup->found = std::any_of(addresses.cbegin(), addresses.cend(),
                                        [](const QHostAddress &a) { return !a.isNull(); });
        }
        lookup->done.open();
    });
    // The callback and the time limit open the same latch; `found` tells them apart, as only a
    // successful lookup sets it. A lookup that is still running at the limit is aborted.
    if (!lookup->done.isOpen()) {
        Timer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &Timer::timeout, &lookup->done, &Latch::open);
        limit.start(DiscoveryHttp::kReadLimit);
        co_await lookup->done.wait();
        if (!lookup->found)
            QHostInfo::abortHostLookup(id);
    }
    co_return lookup->found;
}

struct SeedSource
{
    QString label;
    QUrl url;
    bool trusted = false;
};

// One fetch of the seed list: each source's answer, and the result, given
// once.
struct SeedListFetch
{
    QList<SeedSource> sources;
    // Runs parallel to `sources`, like `bodies`. An entry turns true on failure too, so "answered"
    // without a body means the source is out of the race.
    QList<bool> answered;
    QList<std::optional<QString>> bodies;
    bool given = false;
    // Index into `sources`; stays empty when no source gave a usable body.
    std::optional<qsizetype> winner;
    std::unique_ptr<Timer> grace;
    Latch done;
};

// Gives the result once the first usable body in list order is known: at
// once when every source before it has answered, else after the grace time.
void pickSourceWinner(DiscoveryContext *context, const std::shared_ptr<SeedListFetch> &fetch, bool forced)
{
    // Sources that answer after the result was given end here and cannot change the winner.
    if (fetch->given)
        return;
    std::optional<qsizetype> first;
    // Only sources ahead of the first body count. If source 1 has a body while source 0 is still
    // out, this is true; if source 0 has failed, it is false and source 1 wins at once, whatever
    // source 2 is doing.
    bool earlierPending = false;
    for (qsizetype i = 0; i < fetch->sources.size(); ++i) {
        if (fetch->bodies[i]) {
            first = i;
            break;
        }
        if (!fetch->answered[i])
            earlierPending = true;
    }
    // With no body yet, the fetch ends only when the last source has answered, and then without a
    // winner.
    if (!first) {
        if (std::all_of(fetch->answered.cbegin(), fetch->answered.cend(), [](bool a) { return a; })) {
            fetch->given = true;
            fetch->done.open();
        }
        return;
    }
    if (!earlierPending || forced) {
        if (fetch->grace)
            fetch->grace->stop();
        fetch->given = true;
        fetch->winner = first;
        context->log(QStringLiteral("[Step 5/7] SUCCESS via [") + fetch->sources[*first].label + QLatin1Char(']'));
        fetch->done.open();
        return;
    }
    // Created once per fetch, so further answers do not prolong the wait. If a source nearer the
    // front delivers meanwhile, the search above finds it first and it wins instead.
    if (!fetch->grace) {
        fetch->grace = std::make_unique<Timer>();
        fetch->grace->setSingleShot(true);
        // The fetch owns the timer, so a shared_ptr in the timer's handler would form a cycle and
        // keep both alive.
        std::weak_ptr<SeedListFetch> weak = fetch;
        QObject::connect(fetch->grace.get(), &Timer::timeout, fetch->grace.get(), [context, weak] {
            if (auto f = weak.lock())
                pickSourceWinner(context, f, true);
        });
        fetch->grace->start(DiscoverySources::kSeedListGrace);
    }
}

QCoro::Task<> fetchSeedSource(DiscoveryContext *context, std::shared_ptr<SeedListFetch> fetch, qsizetype index)
{
    const SeedSource source = fetch->sources[index];
    const DiscoveryHttp::Answer answer = co_await DiscoveryHttp::get(source.url);
    const QString body = QString::fromUtf8(answer.body);
    // Status 200 alone is not enough: a host may serve an error or landing page with it, and such
    // a page must not win.
    if (answer.status == 200 && SeedPool::looksLikeSeedPool(body)) {
        fetch->bodies[index] = body.trimmed();
    } else if (answer.status) {
        context->log(QStringLiteral("[Step 5/7] FAILED [%1] - Status: %2%3")
                         .arg(source.label)
                         .arg(*answer.status)
                         .arg(*answer.status == 200 ? QStringLiteral(" (body is not a seed pool)") : QString()));
    } else {
        context->log(QStringLiteral("[Step 5/7] FAILED [%1] - Error: %2").arg(source.label, answer.error));
    }
    // The body is stored before this flag is set, and both before the pick, which would otherwise
    // take this source for pending or failed.
    fetch->answered[index] = true;
    pickSourceWinner(context, fetch, false);
}

// A signpost target is used for the raw source only when it is an https
// address on the raw-content host: the short link is a third party's, and the
// raw file's body is trusted.
bool isTrustedSignpostTarget(const QString &target)
{
    // Strict parsing refuses malformed text instead of repairing it. Since the target's host must
    // be non-empty, an empty raw-content setting matches nothing.
    const QUrl url(target, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()
           && url.host().toLower() == rawContentHost() && url.userInfo().isEmpty();
}

} // namespace discoverysources_detail

using namespace discoverysources_detail;

// The context has to outlive the fetches too: slower ones go on logging through it after a winner
// is picked.
DiscoverySources::DiscoverySources(DiscoveryContext &context)
    : m_context(context)
{
}

QCoro::Task<std::optional<QString>> DiscoverySources::detectNetworkType()
{
    QList<ConnectivityKind> kinds;
    // A co_await is not allowed inside a catch handler, so the handler only sets this flag and the
    // name lookup follows after the block.
    bool monitorFailed = false;
    try {
        kinds = co_await ConnectivityWatcher::instance().checkConnectivity();
    } catch (...) {
        monitorFailed = true;
    }
    if (!monitorFailed) {
        // A working monitor that reports no connection is believed; the name lookup is only for a
        // monitor that threw.
        if (kinds.isEmpty() || kinds.contains(ConnectivityKind::none))
            co_return std::nullopt;
        co_return ConnectivityWatcher::label(kinds.first());
    }
    // The monitor cannot tell: a name that resolves means a network is up.
    const QString host = settingText(AppSettings::DnsProbeHost);
    if (!host.isEmpty() && co_await resolveProbeHost(host))
        co_return QStringLiteral("Connected");
    co_return std::nullopt;
}

QCoro::Task<bool> DiscoverySources::checkNetworkPermission()
{
    co_return true;
}

// Gives nothing unless the status is 200. A page with "loc=XX" and "colo=YYY" gives "XX (YYY)"; if
// either is missing, the masked ip is used, and without an ip plain "OK".
QCoro::Task<std::optional<QString>> DiscoverySources::traceCdn()
{
    const DiscoveryHttp::Answer answer = co_await DiscoveryHttp::get(QUrl(settingText(AppSettings::TracePageUrl)));
    if (answer.status != 200)
        co_return std::nullopt;
    std::optional<QString> ip, loc, colo;
    const QStringList lines = QString::fromUtf8(answer.body).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("ip=")))
            ip = line.mid(3);
        else if (line.startsWith(QLatin1String("loc=")))
            loc = line.mid(4);
        else if (line.startsWith(QLatin1String("colo=")))
            colo = line.mid(5);
    }
    if (loc && colo)
        co_return *loc + QStringLiteral(" (") + *colo + QLatin1Char(')');
    if (!ip)
        co_return QStringLiteral("OK");
    co_return QStringLiteral("IP: ") + maskIp(*ip);
}

// Hides the end of an address before it is shown: a.b.c.d becomes a.b.c.*, and a colon form keeps
// only what precedes its first colon. Text of neither shape is masked whole.
QString DiscoverySources::maskIp(const QString &address)
{
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() == 4)
        return parts.mid(0, 3).join(QLatin1Char('.')) + QStringLiteral(".*");
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return QStringLiteral("***");
    return address.left(colon) + QStringLiteral(":*");
}

QString DiscoverySources::shortenerName()
{
    const QString host = QUrl(settingText(AppSettings::SignpostUrl)).host();
    return host.isEmpty() ? QStringLiteral("the link shortener") : host;
}

QCoro::Task<std::optional<QString>> DiscoverySources::resolveSignpost()
{
    // Only the head is waited for, as the redirect target is in the Location header and the
    // redirect is not followed. Any status will do, provided that header is there.
    const DiscoveryHttp::Answer answer =
        co_await DiscoveryHttp::get(QUrl(settingText(AppSettings::SignpostUrl)), DiscoveryHttp::kReadLimit, true);
    if (!answer.status) {
        m_context.log(QStringLiteral("[Step 4/7] ERROR: ") + answer.error);
        co_return std::nullopt;
    }
    m_signpostUrl = answer.location;
    m_context.log(QStringLiteral("[Step 4/7] Raw redirect URL: ") + orNull(m_signpostUrl));
    if (!m_signpostUrl || m_signpostUrl->isEmpty())
        co_return std::nullopt;
    parseRepositoryUrl(*m_signpostUrl);
    const QString location = *m_signpostUrl;
    co_return location;
}

// Takes coordinates only from a path on the raw-content host with at least four segments; for
// other targets the members keep their values and are merely logged.
void DiscoverySources::parseRepositoryUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        m_context.log(QStringLiteral("[Step 4/7] Failed to parse GitHub URL: ") + url.errorString());
        return;
    }
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (url.host().toLower() == rawContentHost() && !rawContentHost().isEmpty() && segments.size() >= 4) {
        m_repoOrg = segments[0];
        m_repoName = segments[1];
        // Two path forms are read: /o/r/main/a/b.txt gives branch main and file a/b.txt, and
        // /o/r/refs/heads/main/b.txt gives branch main and file b.txt. A branch name is taken to
        // be a single segment.
        if (segments.size() >= 5 && segments[2] == QLatin1String("refs") && segments[3] == QLatin1String("heads")) {
            m_repoBranch = segments[4];
            m_repoFile = segments.mid(5).join(QLatin1Char('/'));
        } else {
            m_repoBranch = segments[2];
            m_repoFile = segments.mid(3).join(QLatin1Char('/'));
        }
    }
    m_context.log(QStringLiteral("[Step 4/7] Parsed GitHub URL:"));
    m_context.log(QStringLiteral("[Step 4/7]   Org: ") + orNull(m_repoOrg));
    m_context.log(QStringLiteral("[Step 4/7]   Repo: ") + orNull(m_repoName));
    m_context.log(QStringLiteral("[Step 4/7]   Branch: ") + orNull(m_repoBranch));
    m_context.log(QStringLiteral("[Step 4/7]   File: ") + orNull(m_repoFile));
}

// A missing coordinate would end up in the path as the word "null", so fetchSeedList fills in all
// four before calling this.
QString DiscoverySources::rawUrl() const
{
    QUrl url(settingText(AppSettings::RawContentBase));
    QString path = url.path();
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QLatin1Char('/') + orNull(m_repoOrg) + QLatin1Char('/') + orNull(m_repoName) + QLatin1Char('/')
                + orNull(m_repoBranch) + QLatin1Char('/') + orNull(m_repoFile));
    return url.toString(QUrl::FullyEncoded);
}

QCoro::Task<std::optional<QString>> DiscoverySources::fetchSeedList()
{
    // One missing coordinate replaces all four, so that a signpost's values are never mixed with
    // the configured ones.
    if (!m_repoOrg || !m_repoName || !m_repoBranch || !m_repoFile) {
        m_context.log(QStringLiteral("[Step 5/7] The signpost gave no coordinates - using the compiled-in ones"));
        m_repoOrg = settingText(AppSettings::RepoOrg);
        m_repoName = settingText(AppSettings::RepoName);
        m_repoBranch = settingText(AppSettings::RepoBranch);
        m_repoFile = settingText(AppSettings::RepoFile);
    }
    const QString raw = rawUrl();

    auto fetch = std::make_shared<SeedListFetch>();
    // The order of appending is the order of preference: raw file, CDN, then the mirrors as
    // configured.
    if (m_signpostUrl && !m_signpostUrl->isEmpty() && isTrustedSignpostTarget(*m_signpostUrl)) {
        fetch->sources << SeedSource{QStringLiteral("raw file via signpost"), QUrl(*m_signpostUrl), true};
    } else {
        if (m_signpostUrl && !m_signpostUrl->isEmpty())
            m_context.log(QStringLiteral("[Step 5/7] Signpost target is not an https address on the raw-content host - using the raw URL"));
        fetch->sources << SeedSource{QStringLiteral("raw file from coordinates"), QUrl(raw), true};
    }
    QUrl cdn(settingText(AppSettings::CdnBase));
    {
        QString path = cdn.path();
        if (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        // The CDN joins repository and branch with an @, as in /gh/o/r@main/b.txt.
        cdn.setPath(path + QStringLiteral("/gh/") + *m_repoOrg + QLatin1Char('/') + *m_repoName + QLatin1Char('@')
                    + *m_repoBranch + QLatin1Char('/') + *m_repoFile);
    }
    fetch->sources << SeedSource{QStringLiteral("CDN ") + cdn.host(), cdn, true};
    const QStringList mirrors = AppSettings::instance().list(QString::fromLatin1(AppSettings::SourceMirrors));
    for (const QString &mirror : mirrors) {
        QString base = mirror.trimmed();
        if (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        // A mirror takes the whole raw URL, scheme included, as the path after its own base.
        const QUrl url(base + QLatin1Char('/') + raw);
        fetch->sources << SeedSource{QStringLiteral("mirror ") + url.host(), url, false};
    }
    // Sized before the first fetch starts: a source with an invalid URL is answered inside the
    // loop below, without suspending, and the false entries of the others keep the fetch from
    // ending early.
    fetch->answered.resize(fetch->sources.size());
    fetch->bodies.resize(fetch->sources.size());

    for (qsizetype i = 0; i < fetch->sources.size(); ++i) {
        m_context.log(QStringLiteral("[Step 5/7] Trying [%1]: %2").arg(fetch->sources[i].label, fetch->sources[i].url.toString()));
        // The task is not awaited; QCoro starts it at once and lets it run on after the task
        // object is gone, so the sources load in parallel.
        fetchSeedSource(&m_context, fetch, i);
    }
    co_await fetch->done.wait();
    // Without a winner the stored body and its flag keep their earlier values; only the empty
    // result reports the failure.
    if (!fetch->winner)
        co_return std::nullopt;
    m_seedListBody = fetch->bodies[*fetch->winner];
    m_seedListTrusted = fetch->sources[*fetch->winner].trusted;
    const QString label = fetch->sources[*fetch->winner].label;
    co_return label;
}

// Forgets what earlier steps stored. Otherwise fetchSeedList would take old coordinates for the
// signpost's and not fall back to the configured ones.
void DiscoverySources::reset()
{
    m_seedListTrusted = false;
    m_repoOrg.reset();
    m_repoName.reset();
    m_repoBranch.reset();
    m_repoFile.reset();
    m_signpostUrl.reset();
    m_seedListBody.reset();
}
