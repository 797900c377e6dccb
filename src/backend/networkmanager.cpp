/*
 * Holds the backend's base URL with the connection state around it, and picks the URL used at
 * start. An override from the settings goes first; the stored seed is looked at only when no
 * override is set, and only once the preferences are held. A seed is a base64 label from which an
 * https URL is built, and the seed is what gets stored. The setters stay silent when nothing
 * changes, while publishing a status sends its event every time. Log lines go to a bounded list
 * model and to the logging category.
 */
#include "networkmanager.h"

#include "appsettings.h"
#include "async.h"
#include "clock.h"
#include "preferences.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QUrl>

#include "logcategories.h"

QString toString(NetworkStatus status)
{
    switch (status) {
    case NetworkStatus::connected:
        return QStringLiteral("NetworkStatus.connected");
    case NetworkStatus::discovering:
        return QStringLiteral("NetworkStatus.discovering");
    case NetworkStatus::offline:
        break;
    }
    return QStringLiteral("NetworkStatus.offline");
}

QString toString(DiscoveryFailureReason reason)
{
    // Indexed by the enumerator's value, so names and enum must keep the same order; a reason
    // without a name here would read past the array.
    static const char *names[] = {"noNetwork", "cloudflareBlocked", "bitlyBlocked",
                                  "githubBlocked", "serverUnreachable", "unknown"};
    return QStringLiteral("DiscoveryFailureReason.") + QLatin1String(names[static_cast<int>(reason)]);
}

QString toString(DiscoveryStepType step)
{
    // Follows the enum's order as well: testingBitly has the value 3 and picks names[3].
    static const char *names[] = {"detectingNetwork", "checkingPermission", "testingCloudflare", "testingBitly",
                                  "testingGithub"};
    return QStringLiteral("DiscoveryStepType.") + QLatin1String(names[static_cast<int>(step)]);
}

QString DiscoveryFailure::toString() const
{
    // The leading :: is needed because the member toString() hides the free functions. Passing
    // both values to one arg() call fills the places in a single pass, so a "%1" inside the detail
    // is left alone.
    return QStringLiteral("DiscoveryFailure(reason: %1, detail: %2)")
        .arg(::toString(reason), detail.value_or(QStringLiteral("null")));
}

int NetworkLogModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is one of the lines, and lines have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
}

QVariant NetworkLogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    if (role == Qt::DisplayRole || role == LineRole)
        return m_lines.at(index.row());
    return {};
}

QHash<int, QByteArray> NetworkLogModel::roleNames() const
{
    return {{LineRole, "line"}};
}

// Drops the oldest lines first so that the new one fits: with 500 lines and a limit of 500 the
// overflow is 1 and row 0 goes. The limit must be at least 1, or the range would name more rows
// than exist.
void NetworkLogModel::append(const QString &line, int limit)
{
    const int overflow = static_cast<int>(m_lines.size()) + 1 - limit;
    if (overflow > 0) {
        beginRemoveRows({}, 0, overflow - 1);
        m_lines.remove(0, overflow);
        endRemoveRows();
    }
    // Read after the trimming, since removed rows shift the position at which the new line is
    // inserted.
    const int row = static_cast<int>(m_lines.size());
    beginInsertRows({}, row, row);
    m_lines.append(line);
    endInsertRows();
}

void NetworkLogModel::clear()
{
    // Skips the reset for an empty log, as a reset makes attached views rebuild.
    if (m_lines.isEmpty())
        return;
    beginResetModel();
    m_lines.clear();
    endResetModel();
}

NetworkManager::NetworkManager()
    : m_log(new NetworkLogModel(this))
{
}

NetworkManager::~NetworkManager() = default;

NetworkManager &NetworkManager::instance()
{
    // Created on first use and never deleted, so no destructor runs for it while other statics are
    // torn down at exit.
    static NetworkManager *manager = new NetworkManager();
    return *manager;
}

NetworkManager *NetworkManager::create(QQmlEngine *, QJSEngine *)
{
    NetworkManager *m = &instance();
    // Without this the QML engine would own the singleton and delete it along with itself, leaving
    // instance() with a dangling reference.
    QJSEngine::setObjectOwnership(m, QJSEngine::CppOwnership);
    return m;
}

Preferences &NetworkManager::prefs()
{
    if (!m_prefs)
        m_prefs = &Preferences::instance();
    return *m_prefs;
}

QCoro::Task<> NetworkManager::initialize()
{
    if (!m_prefs)
        m_prefs = &Preferences::instance();
    initEndpoint();
    co_return;
}

bool NetworkManager::hasEndpointOverride() const
{
    // Tells only that some text is set, even a malformed one; initEndpoint() uses this to tell a
    // refused override from an absent one.
    return !AppSettings::instance().string(AppSettings::EndpointOverride).trimmed().isEmpty();
}

std::optional<QString> NetworkManager::validateEndpointOverride()
{
    const QString text = AppSettings::instance().string(AppSettings::EndpointOverride).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    // The suffix is later appended to the text itself, so a query or fragment would swallow the
    // "/v1". User info is refused as well.
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() || url.hasQuery() || url.hasFragment()
        || !url.userInfo().isEmpty()) {
        log(QStringLiteral("Rejected malformed Lumvaren API endpoint"));
        return std::nullopt;
    }
    if (url.scheme() != QLatin1String("https")) {
        log(QStringLiteral("Rejected insecure Lumvaren API endpoint; HTTPS is required outside local debug development"));
        return std::nullopt;
    }
    QString out = text;
    // Removes a single trailing slash before the suffix test, so "host/" becomes "host/v1" and
    // "host/v1/" becomes "host/v1", not "host/v1/v1".
    if (out.endsWith(QLatin1Char('/')))
        out.chop(1);
    if (!out.endsWith(QLatin1String("/v1")))
        out += QLatin1String("/v1");
    return out;
}

void NetworkManager::initEndpoint()
{
    if (const auto override = validateEndpointOverride()) {
        setEndpoint(*override);
        setUnavailable(false);
        publishStatus(NetworkStatus::connected);
        return;
    }
    // An override that is set but was refused ends offline with no endpoint; the stored seed is
    // deliberately not used in its place.
    if (hasEndpointOverride()) {
        setEndpoint(std::nullopt);
        setUnavailable(true);
        publishStatus(NetworkStatus::offline);
        return;
    }
    if (!m_prefs)
        return;
    const QString seed = m_prefs->getString(QString::fromLatin1(kEndpointKey)).value_or(QString());
    if (seed.isEmpty())
        return;
    // A stored seed that yields no URL leaves endpoint and status as they were, and nothing is
    // published.
    const auto endpoint = endpointForSeed(seed);
    if (!endpoint)
        return;
    setEndpoint(*endpoint);
    publishStatus(NetworkStatus::connected);
}

const QRegularExpression &NetworkManager::seedLabelPattern()
{
    // Anchored at the very end: "$" would also match before a final line feed.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9-]{1,63}")));
    // Allows 1 to 63 letters, digits or hyphens, 63 being the DNS limit for a label. A dot does
    // not match, so a label cannot add levels to the host name.
    return pattern;
}

namespace {

// The label of a seed: strict base64 (with padding) of UTF-8 text.
std::optional<QString> decodeSeed(const QString &seed)
{
    if (seed.isEmpty())
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(seed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Qt's decoder accepts input without its padding, so the length test demands it: "YWI="
    // decodes to "ab", while "YWI" has 3 characters and is refused.
    if (!decoded || seed.size() % 4 != 0)
        return std::nullopt;
    QString label = QString::fromUtf8(*decoded);
    // Decoding replaces invalid bytes with a substitute character, so encoding the text again
    // gives different bytes.
    if (label.toUtf8() != *decoded) // not valid UTF-8
        return std::nullopt;
    return label;
}

} // namespace

// Checks the label alone; endpointForSeed() may still return nothing for a valid seed when the
// host built from it is not accepted.
bool NetworkManager::isValidSeed(const QString &seed)
{
    const auto label = decodeSeed(seed);
    return label && seedLabelPattern().match(*label).hasMatch();
}

std::optional<QString> NetworkManager::endpointForSeed(const QString &seed)
{
    // Only a label that matches the pattern forms an endpoint: a crafted seed
    // must not be able to move the host. The URL is built from parts, never
    // by joining text.
    const auto label = decodeSeed(seed);
    if (!label || !seedLabelPattern().match(*label).hasMatch())
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // With the label "abc" and a SeedTld of "example" the host is "api.abc.example". A host that
    // strict parsing refuses is caught by the check below.
    url.setHost(QStringLiteral("api.") + *label + QLatin1Char('.') + AppSettings::instance().string(AppSettings::SeedTld),
                QUrl::StrictMode);
    url.setPath(QStringLiteral("/v1"));
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url.toString();
}

// Stores the seed only and does not check that the endpoint belongs to it. The caller must pass a
// matching pair, since the next start rebuilds the URL from the seed.
QCoro::Task<> NetworkManager::saveEndpoint(const QString &seed, const QString &endpoint)
{
    if (!m_prefs)
        m_prefs = &Preferences::instance();
    m_prefs->setString(QString::fromLatin1(kEndpointKey), seed);
    setEndpoint(endpoint);
    co_return;
}

QString NetworkManager::logLine(const QString &message)
{
    const UtcTime now = Clock::instance().wallNow();
    const qint64 micros = now.microsecondsSinceEpoch();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::UTC).toLocalTime();
    QString stamp = local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // QDateTime holds milliseconds, so the remaining microseconds are appended as three digits:
    // 123045 microseconds into a second prints ".123045", and exactly 123000 prints ".123".
    const int extra = static_cast<int>(((micros % 1000) + 1000) % 1000);
    if (extra != 0)
        stamp += QStringLiteral("%1").arg(extra, 3, 10, QLatin1Char('0'));
    return QLatin1Char('[') + stamp + QStringLiteral("] ") + message;
}

void NetworkManager::log(const QString &message)
{
    m_log->append(logLine(message), kLogLimit);
    qCInfo(lcNetworkManager).noquote() << message;
}

void NetworkManager::clearLog()
{
    m_log->clear();
}

// Records and logs the failure but leaves the unavailable flag and the status to the caller. A
// repeated failure is logged again although lastFailureChanged is not emitted.
void NetworkManager::recordFailure(DiscoveryFailureReason reason, const std::optional<QString> &detail)
{
    setLastFailure(DiscoveryFailure{reason, detail});
    log(QStringLiteral("API call failure recorded: ") + ::toString(reason) + QStringLiteral(" - ")
        + detail.value_or(QStringLiteral("null")));
}

void NetworkManager::setEndpoint(const std::optional<QString> &endpoint)
{
    if (m_endpoint == endpoint)
        return;
    // Assigned before the signal, so that a slot reading endpoint() sees the new value; the other
    // setters keep the same order.
    m_endpoint = endpoint;
    emit endpointChanged();
}

void NetworkManager::setDiscovering(bool on)
{
    if (m_discovering == on)
        return;
    m_discovering = on;
    emit discoveringChanged();
}

void NetworkManager::setUnavailable(bool on)
{
    if (m_unavailable == on)
        return;
    m_unavailable = on;
    emit unavailableChanged();
}

void NetworkManager::setLastFailure(const std::optional<DiscoveryFailure> &failure)
{
    // Must be worked out before the assignment. The right side runs only when both sides hold a
    // failure or neither does, so reading m_lastFailure there is valid once failure is known to be
    // set.
    const bool changed = m_lastFailure.has_value() != failure.has_value()
                         || (failure && (m_lastFailure->reason != failure->reason || m_lastFailure->detail != failure->detail));
    m_lastFailure = failure;
    if (changed)
        emit lastFailureChanged();
}

QString NetworkManager::statusName() const
{
    // No status has been published yet, which is kept distinct from offline.
    if (!m_status)
        return QString();
    switch (*m_status) {
    case NetworkStatus::connected:
        return QStringLiteral("connected");
    case NetworkStatus::discovering:
        return QStringLiteral("discovering");
    case NetworkStatus::offline:
        break;
    }
    return QStringLiteral("offline");
}

void NetworkManager::publishStatus(NetworkStatus status)
{
    const bool changed = m_status != status;
    m_status = status;
    // Sent even when the status is the same as before, so stream listeners see each publication;
    // statusChanged below serves the property and needs a real change.
    emit statusEvent(status);
    if (changed)
        emit statusChanged();
}

void NetworkManager::resetForTests()
{
    // The next initialize(), prefs() or saveEndpoint() fetches the preferences again.
    m_prefs = nullptr;
    setEndpoint(std::nullopt);
    // Cleared directly, so unlike the setters around it this emits no statusChanged.
    m_status.reset();
    setDiscovering(false);
    setUnavailable(false);
    setLastFailure(std::nullopt);
    m_log->clear();
    m_appOpenCounted = false;
    m_runCount = 0;
    m_seedListTrusted = false;
    m_repoOrg.reset();
    m_repoName.reset();
    m_repoBranch.reset();
    m_repoFile.reset();
    m_signpostUrl.reset();
    m_seedListBody.reset();
    m_preVerified.clear();
    m_preVerification.reset();
    delete m_refreshTimer;
    // isRefreshScheduled() tests this pointer, so it must not keep the deleted timer's address.
    m_refreshTimer = nullptr;
}
