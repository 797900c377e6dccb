/*
 * Groups the source's server list into one row per country and serves the rows through data(),
 * which asks the source for lock state and selection at each call. A changed() from the source or
 * a new locale tag leads to rebuild(); latency records are keyed by country code, so they outlast
 * a rebuild. afterFrame() starts the test, and pick() writes the choice to the source, closes the
 * picker and then runs the selection action. Once close() clears m_shown, rebuilds, probe results
 * and picks are ignored.
 */
#include "serverpicker.h"

#include "applocalizations.h"
#include "countrynames.h"
#include "haptics.h"
#include "nodeprober.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace ServerPickerDetail {

// A server's country: its "country" text unchanged, empty when absent or
// not a text.
QString countryOf(const Json &server)
{
    if (!server.is_object())
        return QString();
    return JsonRead::stringIfString(server, "country").value_or(QString());
}

// Yields a row even for a malformed server, with empty texts, because the prober reports by
// position and a skipped row would shift later results to the wrong country.
NodeProber::ServerRow rowOf(const Json &server)
{
    if (!server.is_object())
        return {};
    return {countryOf(server), JsonRead::stringIfString(server, "zone").value_or(QString()),
            JsonRead::stringIfString(server, "addr").value_or(QString())};
}

} // namespace ServerPickerDetail

ServerPicker::ServerPicker(ServerPickerSource *source, QObject *parent)
    : QAbstractListModel(parent), m_source(source), m_token(CancelToken::create())
{
    m_prober = [](QList<NodeProber::ServerRow> rows, CancelTokenPtr token,
                  std::function<void(int, std::optional<int>)> onResult) {
        NodeProber::probeServers(std::move(rows), std::move(token), std::move(onResult), NodeProber::zoneDomain());
    };
    CountryNames *names = CountryNames::instance();
    m_localeTag = names->localeTag();
    QObject::connect(names, &CountryNames::localeTagChanged, this, [this, names] { setLocaleTag(names->localeTag()); });
    if (source)
        QObject::connect(source, &ServerPickerSource::changed, this, &ServerPicker::rebuild);
    // Subtitles and the automatic row's name are fetched in data() and not stored, so a language
    // change needs only a repaint; country names follow the locale tag instead.
    QObject::connect(AppLocalizations::instance(), &AppLocalizations::languageChanged, this, [this] {
        if (!m_entries.isEmpty())
            emit dataChanged(index(0), index(rowCount() - 1));
    });
    rebuild();
}

ServerPicker::~ServerPicker()
{
    m_token->cancel();
}

void ServerPicker::setLocaleTag(const QString &tag)
{
    if (m_localeTag == tag)
        return;
    m_localeTag = tag;
    rebuild();
}

void ServerPicker::rebuild()
{
    if (!m_shown)
        return;
    QList<Entry> entries;
    if (available()) {
        // Maps a country code to its position in entries, so one pass can count: servers in DE,
        // JP, DE give DE 2 and JP 1. The positions hold only until the sort below.
        QHash<QString, int> at;
        const Json servers = m_source->servers();
        if (servers.is_array()) {
            for (const Json &server : servers) {
                const QString country = ServerPickerDetail::countryOf(server);
                if (country.isEmpty())
                    continue;
                auto found = at.constFind(country);
                if (found == at.constEnd()) {
                    at.insert(country, entries.size());
                    entries.append({country, CountryNames::localizedName(country, m_localeTag), 1});
                } else {
                    ++entries[*found].servers;
                }
            }
        }
        // The interface language's collation; equal names keep code order.
        QCollator collator{QLocale(m_localeTag)};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::sort(entries.begin(), entries.end(), [&collator](const Entry &a, const Entry &b) {
            const int c = collator.compare(a.name, b.name);
            return c != 0 ? c < 0 : a.code < b.code;
        });
    }
    // Only the codes and their order are compared, while m_entries still holds the old rows. When
    // they match, names and counts may still differ, and dataChanged carries those without a
    // reset, which would make a view rebuild its delegates.
    const bool sameRows = available() == (rowCount() > 0) && entries.size() == m_entries.size()
                          && std::equal(entries.begin(), entries.end(), m_entries.begin(),
                                        [](const Entry &a, const Entry &b) { return a.code == b.code; });
    if (sameRows) {
        m_entries = std::move(entries);
        if (rowCount() > 0)
            emit dataChanged(index(0), index(rowCount() - 1));
        // Sent even when the count is unchanged, since the available and autoSelected properties
        // use this signal too.
        emit countChanged();
        return;
    }
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
    emit countChanged();
}

int ServerPicker::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !available())
        return 0;
    // The automatic entry takes row 0, so row r shows m_entries[r - 1]; an available source with
    // no servers still gives one row.
    return 1 + m_entries.size();
}

QHash<int, QByteArray> ServerPicker::roleNames() const
{
    return {
        {IsAutoRole, "isAuto"},
        {CodeRole, "code"},
        {NameRole, "name"},
        {FlagRole, "flag"},
        {ServerCountRole, "serverCount"},
        {SubtitleRole, "subtitle"},
        {LockedRole, "locked"},
        {SelectedRole, "selected"},
        {ProbingRole, "probing"},
        {LatencyDoneRole, "latencyDone"},
        {LatencyTotalRole, "latencyTotal"},
        {LatencyBestRole, "latencyBest"},
    };
}

QVariant ServerPicker::data(const QModelIndex &index, int role) const
{
    // rowCount() is 0 once the source is gone, so this test also keeps the m_source uses below
    // from meeting a null pointer.
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    AppLocalizations *texts = AppLocalizations::instance();
    if (index.row() == 0) {
        switch (role) {
        case IsAutoRole: return true;
        case NameRole: return texts->smartSelection();
        case SubtitleRole: return texts->autoSelectServerHint();
        case SelectedRole: return autoSelected();
        case LockedRole:
        case ProbingRole: return false;
        case LatencyBestRole: return -1;
        default: return QVariant();
        }
    }
    const Entry &e = m_entries.at(index.row() - 1);
    const qint64 count = e.servers + m_source->serverCountOffset();
    const auto progress = m_latencies.constFind(e.code);
    switch (role) {
    case IsAutoRole: return false;
    case CodeRole: return e.code;
    case NameRole: return e.name;
    case FlagRole: return CountryNames::flagEmoji(e.code);
    case ServerCountRole: return count;
    case SubtitleRole: return texts->serversAvailable(count);
    case LockedRole: return m_source->isCountryBlocked(e.code);
    case SelectedRole: return !m_source->isAutoZone() && m_source->zoneLabel() == e.code;
    case ProbingRole: return progress != m_latencies.constEnd();
    case LatencyDoneRole: return progress != m_latencies.constEnd() ? progress->done : 0;
    case LatencyTotalRole: return progress != m_latencies.constEnd() ? progress->total : 0;
    case LatencyBestRole: return progress != m_latencies.constEnd() && progress->best ? *progress->best : -1;
    default: return QVariant();
    }
}

std::optional<LatencyTestProgress> ServerPicker::latency(const QString &code) const
{
    const auto found = m_latencies.constFind(code);
    if (found == m_latencies.constEnd())
        return std::nullopt;
    return *found;
}

QStringList ServerPicker::countryCodes() const
{
    QStringList codes;
    for (const Entry &e : m_entries)
        codes.append(e.code);
    return codes;
}

int ServerPicker::rowOf(const QString &code) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).code == code)
            return i + 1;
    }
    return -1;
}

int ServerPicker::selectedRow() const
{
    for (int row = 1; row < rowCount(); ++row) {
        if (data(index(row), SelectedRole).toBool())
            return row;
    }
    return 0;
}

int ServerPicker::findByPrefix(const QString &prefix, int from) const
{
    const int rows = rowCount();
    if (prefix.isEmpty() || rows == 0)
        return -1;
    const QString wanted = prefix.toCaseFolded();
    // Starts after `from` and tests `from` itself last: with 5 rows and from 3 the order is 4, 0,
    // 1, 2, 3. Repeated searches thus step through the matches.
    for (int step = 1; step <= rows; ++step) {
        const int row = (from + step) % rows;
        const QString name = data(index(row), NameRole).toString().toCaseFolded();
        if (name.startsWith(wanted))
            return row;
    }
    return -1;
}

// ---- latency test ----------------------------------------------------------

void ServerPicker::afterFrame()
{
    if (!m_shown || m_probing || !available())
        return;
    // An empty list leaves m_probing false, so a later frame can still start the test once servers
    // have arrived.
    const Json servers = m_source->servers();
    if (servers.is_array() && !servers.empty())
        probeAll(servers);
}

void ServerPicker::probeAll(const Json &servers)
{
    if (m_probing || !m_shown)
        return;
    // Nothing sets this back to false, which is what limits a picker to one test.
    m_probing = true;
    QList<NodeProber::ServerRow> rows;
    QHash<QString, int> totals;
    for (const Json &server : servers) {
        rows.append(ServerPickerDetail::rowOf(server));
        const QString country = rows.last().country;
        if (!country.isEmpty())
            ++totals[country];
    }
    // The records must exist before the prober runs, because onProbeResult() ignores a country
    // without one. Two DE servers start as total 2, done 0 and no best.
    for (auto it = totals.constBegin(); it != totals.constEnd(); ++it)
        m_latencies.insert(it.key(), LatencyTestProgress{it.value(), 0, std::nullopt});
    if (rowCount() > 1)
        emit dataChanged(index(1), index(rowCount() - 1), {ProbingRole, LatencyDoneRole, LatencyTotalRole, LatencyBestRole});
    // The prober may report after the picker was deleted; self is then null and the result is
    // dropped.
    QPointer<ServerPicker> self(this);
    // The callback keeps its own country for each row, since the source's list and m_entries can
    // change while the test runs.
    const QList<QString> countries = [&rows] {
        QList<QString> out;
        for (const auto &r : rows)
            out.append(r.country);
        return out;
    }();
    if (m_prober) {
        m_prober(rows, m_token, [self, countries](int row, std::optional<int> latency) {
            if (self && row >= 0 && row < countries.size())
                self->onProbeResult(countries.at(row), latency);
        });
    }
}

void ServerPicker::onProbeResult(const QString &country, std::optional<int> latency)
{
    if (!m_shown)
        return;
    auto found = m_latencies.find(country);
    if (found == m_latencies.end())
        return;
    // A failed probe counts as done but leaves best alone: results of 80, none and 45 end with
    // done 3 and best 45.
    ++found->done;
    if (latency && (!found->best || *found->best > *latency))
        found->best = latency;
    // A rebuild may have removed the country; its record is still updated, but there is no row to
    // repaint.
    const int row = rowOf(country);
    if (row > 0)
        emit dataChanged(index(row), index(row), {ProbingRole, LatencyDoneRole, LatencyTotalRole, LatencyBestRole});
}

void ServerPicker::close()
{
    if (!m_shown)
        return;
    m_shown = false;
    m_token->cancel();
}

void ServerPicker::release()
{
    close();
    // Deletion is deferred because release() can be called from a closeRequested() handler while
    // runSelected() is still using this object.
    deleteLater();
}

// ---- picks -------------------------------------------------------------------

void ServerPicker::pick(int row)
{
    if (!m_shown || row < 0 || row >= rowCount())
        return;
    if (row == 0) {
        selectAuto();
        return;
    }
    // Taken as a copy, as a changed() from the source can replace m_entries before the selection
    // is finished.
    const QString code = m_entries.at(row - 1).code;
    selectZone(code, m_source->isCountryBlocked(code));
}

void ServerPicker::selectAuto()
{
    if (!available())
        return;
    Haptics::instance()->tap();
    m_source->selectZone(QStringLiteral("Smart"));
    m_source->setZoneLabel(QStringLiteral("Auto"));
    runSelected(std::nullopt);
}

void ServerPicker::selectZone(const QString &code, bool locked)
{
    if (!available())
        return;
    Haptics::instance()->tap();
    if (locked) {
        // The selection stays and the picker stays open.
        emit lockedNoticeRequested();
        return;
    }
    // The label goes first so that selectZone() has the last word: if it falls back to the
    // automatic choice and rewrites the label, the reverse order would put the blocked country's
    // code over it.
    m_source->setZoneLabel(code);
    m_source->selectZone(code);
    // The session layer turns a country that became blocked meanwhile into
    // the automatic choice; the reload then goes with that choice.
    const bool turnedAuto = m_source && m_source->isAutoZone();
    runSelected(turnedAuto ? std::nullopt : std::optional<QString>(code));
}

void ServerPicker::runSelected(std::optional<QString> node)
{
    // A local copy keeps the action callable whatever the closeRequested() handlers do to
    // m_onSelected. The picker closes before the action runs, so source changes caused by the
    // action no longer rebuild the rows.
    const OnSelected onSelected = m_onSelected;
    emit closeRequested();
    close();
    if (onSelected)
        onSelected(std::move(node));
}

#include "moc_serverpicker.cpp"
#include "moc_serverpickersource.cpp"
