// The download of fresh rule-set copies: one GET per file straight to its URL
// (none of the backend's headers), over verified https only, redirects
// followed by hand from https to https for a few hops, the body streamed to
// "<file>.new" and checked as it comes, bounded in size and time, then renamed
// over the old copy.

#include "rulesetdownload.h"

#include "rulesethelper.h"

#include "async.h"
#include "clock.h"
#include "pooledhttpclient.h"
#include "preferences.h"
#include "rulesetfiles.h"
#include "storagekeys.h"

#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <memory>

namespace {

qint64 wallMilliseconds()
{
    return Clock::instance().wallNow().millisecondsSinceEpoch();
}

QString entityTagKey(const QString &name)
{
    return StorageKeys::ruleSetEtag(name);
}

// An entity tag we are willing to keep and send back: short, visible ASCII.
bool isUsableEntityTag(QByteArrayView tag)
{
    if (tag.isEmpty() || tag.size() > RuleSetHelper::kMaxEntityTagLength)
        return false;
    for (char c : tag) {
        if (c < 0x20 || c > 0x7e)
            return false;
    }
    return true;
}

// How many entity tags a header value holds. Several ETag headers reach us
// joined by ", "; a value that is not a clean list of quoted tags counts as
// one (opaque) tag.
int entityTagCount(QByteArrayView value)
{
    int count = 0;
    qsizetype i = 0;
    const qsizetype n = value.size();
    auto skipSpaces = [&] {
        while (i < n && (value[i] == ' ' || value[i] == '\t'))
            ++i;
    };
    while (true) {
        skipSpaces();
        if (i + 1 < n && value[i] == 'W' && value[i + 1] == '/')
            i += 2;
        if (i >= n || value[i] != '"')
            return 1;
        const qsizetype close = value.indexOf('"', i + 1);
        if (close < 0)
            return 1;
        ++count;
        i = close + 1;
        skipSpaces();
        if (i >= n)
            return count;
        if (value[i] != ',')
            return 1;
        ++i;
    }
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

// Types held across waits in the download's coroutines: named, so that their
// frames do not hold types local to this file.
namespace RuleSetTransfer {

// One request's answer, streamed: the body of a 200 goes to the temporary
// file as it arrives and is checked on the way; other bodies are dropped.
class Transfer
{
public:
    enum class Stop { None, TimedOut, TooLarge, Foreign, FileError };

    Transfer(QNetworkReply *reply, QString temporaryPath)
        : m_reply(reply)
        , m_file(std::move(temporaryPath))
    {
        m_headTimer.setSingleShot(true);
        m_transferTimer.setSingleShot(true);
        QObject::connect(&m_headTimer, &Timer::timeout, &m_latch, [this] { stop(Stop::TimedOut); });
        QObject::connect(&m_transferTimer, &Timer::timeout, &m_latch, [this] { stop(Stop::TimedOut); });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_latch, [this] { onHead(); });
        QObject::connect(reply, &QIODevice::readyRead, &m_latch, [this] { onBody(); });
        QObject::connect(reply, &QNetworkReply::finished, &m_latch, [this] { onFinished(); });
        m_headTimer.start(RuleSetHelper::kResponseTimeLimit);
        m_transferTimer.start(RuleSetHelper::kTransferTimeLimit);
        if (reply->isFinished())
            onFinished();
    }

    ~Transfer()
    {
        if (m_file.isOpen())
            m_file.close();
        if (!m_kept)
            QFile::remove(m_file.fileName());
    }

    QCoro::Task<> finished() { return m_latch.wait(); }

    int status() const { return m_status; }
    Stop stopReason() const { return m_stop; }
    // The server gave a whole answer (any status), or one we cut off for
    // what it said: the request reached it.
    bool answered() const
    {
        if (m_status == 0 || m_stop == Stop::TimedOut)
            return false;
        if (m_stop != Stop::None)
            return true;
        const auto error = m_reply->error();
        return error == QNetworkReply::NoError || (m_status != 200 && error >= QNetworkReply::ContentAccessDenied);
    }
    // A complete 200 body that starts like a rule set, closed in its file.
    bool bodyComplete() const
    {
        return m_status == 200 && m_stop == Stop::None && m_reply->error() == QNetworkReply::NoError && m_fileOpened
               && !m_file.isOpen() && m_file.error() == QFileDevice::NoError
               && RuleSetHelper::isRuleSetFile(m_leading);
    }
    QString temporaryPath() const { return m_file.fileName(); }
    // The temporary file now belongs to the caller (it was renamed away).
    void keepFile() { m_kept = true; }

private:
    void stop(Stop why)
    {
        if (m_stop != Stop::None || m_reply->isFinished())
            return;
        m_stop = why;
        m_reply->abort();
    }

    void onHead()
    {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() || m_status != 0)
            return;
        m_status = status.toInt();
        m_headTimer.stop();
        if (m_status != 200)
            return;
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > RuleSetHelper::kMaxBodyBytes) {
            stop(Stop::TooLarge);
            return;
        }
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            stop(Stop::FileError);
            return;
        }
        m_fileOpened = true;
    }

    void onBody()
    {
        if (!m_reply->isOpen())
            return;
        if (m_status == 0)
            onHead();
        const QByteArray chunk = m_reply->readAll();
        if (m_status != 200 || m_stop != Stop::None || !m_file.isOpen())
            return;
        m_received += chunk.size();
        if (m_received > RuleSetHelper::kMaxBodyBytes) {
            stop(Stop::TooLarge);
            return;
        }
        if (m_leading.size() < 4)
            m_leading += chunk.left(4 - m_leading.size());
        if (m_leading.size() >= 3 && !m_leading.startsWith("SRS")) {
            stop(Stop::Foreign);
            return;
        }
        if (m_file.write(chunk) != chunk.size())
            stop(Stop::FileError);
    }

    void onFinished()
    {
        if (m_latch.isOpen())
            return;
        onBody();
        m_headTimer.stop();
        m_transferTimer.stop();
        if (m_file.isOpen()) {
            if (!m_file.flush())
                m_stop = m_stop == Stop::None ? Stop::FileError : m_stop;
            m_file.close();
        }
        if (m_status == 200 && m_stop == Stop::None && m_reply->error() == QNetworkReply::NoError
            && !RuleSetHelper::isRuleSetFile(m_leading))
            m_stop = Stop::Foreign; // a short body
        m_latch.open();
    }

    QNetworkReply *m_reply;
    QFile m_file;
    Latch m_latch;
    Timer m_headTimer;
    Timer m_transferTimer;
    int m_status = 0;
    Stop m_stop = Stop::None;
    qint64 m_received = 0;
    QByteArray m_leading;
    bool m_fileOpened = false;
    bool m_kept = false;
};

struct FetchOutcome
{
    bool answered = false; // some request of it reached the server
    bool written = false;
};

// Stores the entity tag of a file just written: one usable value is kept,
// none (or one we would not send back) removes the stored one, several leave
// it as it was.
void storeEntityTag(Preferences &prefs, const QString &name, const QNetworkReply *reply)
{
    const QString key = entityTagKey(name);
    if (!reply->hasRawHeader("etag")) {
        prefs.remove(key);
        return;
    }
    const QByteArray value = reply->rawHeader("etag").trimmed();
    if (entityTagCount(value) > 1)
        return;
    if (isUsableEntityTag(value))
        prefs.setString(key, QString::fromLatin1(value));
    else
        prefs.remove(key);
}

QCoro::Task<FetchOutcome> fetchRuleSet(PooledHttpClient *client, QString directory, QString name, QString url)
{
    FetchOutcome outcome;
    QUrl current(url, QUrl::StrictMode);
    if (!current.isValid() || current.scheme() != QLatin1String("https") || current.host().isEmpty())
        co_return outcome;
    const QString target = RuleSetHelper::localFilePath(directory, name);
    if (target.isEmpty())
        co_return outcome;

    Preferences &prefs = Preferences::instance();
    // The stored tag is only worth sending for a copy we still have.
    QByteArray entityTag;
    if (RuleSetHelper::hasValidRuleSetFile(target)) {
        const QByteArray stored = prefs.getString(entityTagKey(name)).value_or(QString()).toLatin1();
        if (isUsableEntityTag(stored))
            entityTag = stored;
    }

    for (int hop = 0; hop <= RuleSetHelper::kMaxRedirects; ++hop) {
        QNetworkRequest request(current);
        if (!entityTag.isEmpty())
            request.setRawHeader("if-none-match", entityTag);
        QNetworkReply *sent = client->send(request, "GET");
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(sent, [](QNetworkReply *r) {
            r->deleteLater();
        });
        auto transfer = std::make_unique<Transfer>(reply.get(), target + QStringLiteral(".new"));
        co_await transfer->finished();

        outcome.answered = outcome.answered || transfer->answered();
        const int status = transfer->status();
        if (transfer->bodyComplete()) {
            if (!RuleSetFiles::replace(transfer->temporaryPath(), target))
                co_return outcome;
            transfer->keepFile();
            outcome.written = true;
            storeEntityTag(prefs, name, reply.get());
            co_return outcome;
        }
        if (!transfer->answered() || !isRedirect(status))
            co_return outcome; // 304, another status, a cut-off or refused body
        const QByteArray location = reply->rawHeader("location");
        const QUrl next = location.isEmpty() ? QUrl() : current.resolved(QUrl::fromEncoded(location, QUrl::StrictMode));
        if (!next.isValid() || next.scheme() != QLatin1String("https") || next.host().isEmpty())
            co_return outcome;
        current = next;
    }
    co_return outcome;
}

} // namespace RuleSetTransfer

using RuleSetTransfer::FetchOutcome;
using RuleSetTransfer::fetchRuleSet;

QCoro::Task<int> RuleSetDownload::run(RuleSetUrlMap urls)
{
    const std::optional<QString> directory = co_await RuleSetHelper::ruleSetDirectory();
    if (!directory || directory->isEmpty())
        co_return 0;

    Preferences &prefs = Preferences::instance();
    const qint64 last = prefs.getInt(StorageKeys::ruleSetLastRefreshMs()).value_or(0);
    const qint64 now = wallMilliseconds();
    const qint64 interval = std::chrono::duration_cast<std::chrono::milliseconds>(RuleSetHelper::kRefreshInterval).count();
    // A stamp in the future (the clock was set back) does not block.
    if (last > 0 && now >= last && now - last < interval)
        co_return 0;

    QPointer<PooledHttpClient> client = PooledHttpClient::create();
    int written = 0;
    bool anyAnswered = false;
    for (const RuleSetUrlMap::Entry &entry : urls.entries()) {
        if (!RuleSetHelper::isValidFileName(entry.first))
            continue;
        const FetchOutcome outcome = co_await fetchRuleSet(client, *directory, entry.first, entry.second);
        anyAnswered = anyAnswered || outcome.answered;
        if (outcome.written)
            ++written;
    }
    // Its connections close once nothing runs on it any more.
    if (client)
        client->retire();

    // A run that reached no server at all (offline, every request failed)
    // leaves the stamp, so the next connection tries again.
    if (anyAnswered)
        prefs.setInt(StorageKeys::ruleSetLastRefreshMs(), wallMilliseconds());
    co_return written;
}
