/*
 * Each tick opens the log file anew, compares its identity and size with what was read before, and
 * passes the new bytes through the decoder to appendText(), which cuts them into lines for
 * addLines() to put into the model. m_offset, m_partial, m_decoder and m_discardToLineEnd together
 * describe one position in the file, so code that moves the position has to bring all four in
 * step. start() sets the path and the timer; clear() and a replaced file send the position back to
 * zero.
 */
#include "servicelog.h"

#include "clock.h"
#include "logcategories.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Missing is an expected state that callers pass over quietly; with Refused, `why` holds the
// reason they log.
enum class LogOpen { Opened, Missing, Refused };

// Opens the core's log file only when it is a regular file: a link, a
// device or a pipe is refused (not followed, never blocked on). `state`
// gets its size and identity.
template<typename State>
LogOpen openLogFile(const QString &path, QIODevice::OpenMode mode, QFile &file, State *state, QString *why)
{
#ifdef Q_OS_UNIX
    const int flags = ((mode & QIODevice::WriteOnly) ? O_WRONLY : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0) {
        if (errno == ENOENT)
            return LogOpen::Missing;
        *why = errno == ELOOP ? QStringLiteral("the log file is a link") : QString::fromLocal8Bit(std::strerror(errno));
        return LogOpen::Refused;
    }
    // The open descriptor is examined, not the path, so the file that was checked is the one that
    // gets read even if the name is given to another file meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = QStringLiteral("the log file is not a regular file");
        ::close(fd);
        return LogOpen::Refused;
    }
    state->size = static_cast<qint64>(st.st_size);
    state->device = static_cast<quint64>(st.st_dev);
    state->inode = static_cast<quint64>(st.st_ino);
    // On success `file` owns the descriptor and closes it; on failure it is still ours and has to
    // be closed here.
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        *why = file.errorString();
        ::close(fd);
        return LogOpen::Refused;
    }
    return LogOpen::Opened;
#else
    const QFileInfo info(path);
    if (info.isSymLink() || info.isShortcut() || info.isJunction()) {
        *why = QStringLiteral("the log file is a link");
        return LogOpen::Refused;
    }
    if (!info.exists())
        return LogOpen::Missing;
    if (!info.isFile()) {
        *why = QStringLiteral("the log file is not a regular file");
        return LogOpen::Refused;
    }
    file.setFileName(path);
    if (!file.open(mode)) {
        *why = file.errorString();
        return LogOpen::Refused;
    }
    // Device and inode stay 0 on this branch, so here a new file under the old name is noticed by
    // its smaller size alone.
    state->size = file.size();
    return LogOpen::Opened;
#endif
}

// Local time as 2026-01-01T12:00:00.000, with three more digits when the
// microseconds are not zero.
QString localStamp(const UtcTime &t)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(t.millisecondsSinceEpoch(), Qt::LocalTime);
    QString text = local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    // The remainder of a negative number is negative in C++, so a time before 1970 needs the
    // shift: -1 becomes 999. For 1234567 microseconds this gives 567, written after the
    // milliseconds as .234567.
    const qint64 micros = ((t.microsecondsSinceEpoch() % 1000) + 1000) % 1000;
    if (micros != 0)
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    return text;
}

} // namespace

ServiceLog::ServiceLog(QObject *parent)
    : QAbstractListModel(parent)
    , m_decoder(QStringDecoder::Utf8)
{
}

ServiceLog::~ServiceLog() = default;

void ServiceLog::start(const QString &path)
{
    const bool wasActive = isActive();
    m_path = path;
    if (!wasActive)
        emit activeChanged();
    if (!m_timer) {
        m_timer = new Timer(this);
        connect(m_timer, &Timer::timeout, this, &ServiceLog::readNewLines);
    }
    m_timer->stop();
    m_timer->start(kTickInterval);
    readNewLines();
}

void ServiceLog::stop()
{
    // Only the ticks end: path and lines stay, so isActive() is still true and the lines can still
    // be exported.
    if (m_timer)
        m_timer->stop();
}

void ServiceLog::readNewLines()
{
    if (m_reading || m_path.isEmpty())
        return;
    // The signals sent while lines are added can lead a listener back into this method; the flag
    // turns such a call away, and the guard lowers it on every return.
    m_reading = true;
    const auto done = qScopeGuard([this] { m_reading = false; });

    QFile file;
    FileState now;
    QString why;
    switch (openLogFile(m_path, QIODevice::ReadOnly, file, &now, &why)) {
    case LogOpen::Missing:
        return; // the core has not written it yet; the offset stays
    case LogOpen::Refused:
        qCWarning(lcVpn).noquote() << "Error reading logs: " + why;
        return;
    case LogOpen::Opened:
        break;
    }

    // Shorter than what was read, or another file under the same name: read
    // it again from its start.
    const bool replaced = m_identity && (m_identity->device != now.device || m_identity->inode != now.inode);
    m_identity = now;
    if (replaced || now.size < m_offset)
        restartFromBeginning();
    if (now.size == m_offset)
        return;

    qint64 from = m_offset;
    if (now.size - from > kMaxReadPerTick) {
        // Far behind: only the newest bytes can end up among the kept lines.
        from = now.size - kMaxReadPerTick;
        // With m_offset at 0 and a size of 10 MiB, reading starts at 6 MiB. The unfinished line
        // and any half-read character belong to bytes before the gap and would otherwise be joined
        // to unrelated text.
        m_partial.clear();
        m_decoder.resetState();
        m_discardToLineEnd = true;
    }
    if (!file.seek(from)) {
        qCWarning(lcVpn).noquote() << "Error reading logs: " + file.errorString();
        return;
    }
    const QByteArray bytes = file.read(now.size - from);
    if (bytes.size() != now.size - from) {
        qCWarning(lcVpn).noquote() << "Error reading logs: " + file.errorString();
        return;
    }
    // Moved only after a complete read: a failed seek or a short read returns earlier, and the
    // next tick tries again from the old offset.
    m_offset = now.size;

    // The decoder keeps a character's first bytes until the rest arrives.
    QString text = m_decoder.decode(bytes);
    // The rest of a cut line can be longer than one read; the flag then stays up and the next tick
    // goes on discarding.
    if (m_discardToLineEnd) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'));
        if (end < 0)
            return;
        text.remove(0, end + 1);
        m_discardToLineEnd = false;
    }
    appendText(text);
}

void ServiceLog::appendText(const QString &text)
{
    if (text.isEmpty())
        return;
    // With "ab" left over and "c\nd" arriving, the line "abc" is added and "d" waits in m_partial.
    // Trimming only decides whether a line is blank; a kept line retains its spaces.
    const QString joined = m_partial + text;
    QStringList added;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = joined.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            break;
        const QStringView piece = QStringView(joined).mid(start, end - start);
        if (!piece.trimmed().isEmpty())
            added << piece.toString();
        start = end + 1;
    }
    m_partial = joined.mid(start);
    if (!added.isEmpty())
        addLines(std::move(added));
}

void ServiceLog::addLines(QStringList added)
{
    const qsizetype held = m_lines.size();
    if (added.size() >= kMaxLines || held + added.size() > 2 * kMaxLines) {
        beginResetModel();
        m_lines.append(std::move(added));
        m_lines.remove(0, std::max<qsizetype>(0, m_lines.size() - kMaxLines));
        endResetModel();
    } else {
        // Old rows go before new ones come, so the model never holds more than kMaxLines. With
        // 6990 held and 20 added, the overflow is 10: rows 0 to 9 are removed and the new ones
        // become 6980 to 6999. Here `added` is shorter than kMaxLines, so the overflow is always
        // smaller than what is held.
        const qsizetype overflow = held + added.size() - kMaxLines;
        if (overflow > 0) {
            beginRemoveRows(QModelIndex(), 0, static_cast<int>(overflow - 1));
            m_lines.remove(0, overflow);
            endRemoveRows();
        }
        const int first = static_cast<int>(m_lines.size());
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(added.size()) - 1);
        m_lines.append(std::move(added));
        endInsertRows();
    }
    emit linesChanged();
}

void ServiceLog::removeAllLines()
{
    // Does not send linesChanged(); that is left to the callers.
    if (m_lines.isEmpty())
        return;
    beginResetModel();
    m_lines.clear();
    endResetModel();
}

void ServiceLog::restartFromBeginning()
{
    // m_identity is kept, since readNewLines() has just set it to the file that is to be read from
    // the start.
    m_offset = 0;
    m_partial.clear();
    m_decoder.resetState();
    m_discardToLineEnd = false;
    if (!m_lines.isEmpty()) {
        removeAllLines();
        emit linesChanged();
    }
}

void ServiceLog::clear()
{
    removeAllLines();
    if (!m_path.isEmpty()) {
        QFile file;
        FileState state;
        QString why;
        switch (openLogFile(m_path, QIODevice::WriteOnly | QIODevice::ExistingOnly, file, &state, &why)) {
        case LogOpen::Missing:
            break;
        case LogOpen::Refused:
            qCWarning(lcVpn).noquote() << "Error clearing logs: " + why;
            break;
        case LogOpen::Opened:
            if (!file.resize(0))
                qCWarning(lcVpn).noquote() << "Error clearing logs: " + file.errorString();
            break;
        }
    }
    m_offset = 0;
    m_partial.clear();
    m_decoder.resetState();
    m_discardToLineEnd = false;
    // With no identity on record, the next read accepts whatever file it finds without treating it
    // as a replacement.
    m_identity.reset();
    emit linesChanged();
}

QString ServiceLog::exportText() const
{
    const qsizetype total = m_lines.size();
    QString text;
    text += QStringLiteral("=== Service Logs ===\n");
    text += QStringLiteral("Exported at: ") + localStamp(Clock::instance().wallNow()) + QLatin1Char('\n');
    text += QStringLiteral("Total entries: %1\n").arg(total);
    if (total > kExportLines)
        text += QStringLiteral("(showing last %1 of %2 entries)\n").arg(kExportLines).arg(total);
    text += QLatin1Char('\n');
    // With 2500 lines held, the export starts at index 1500; with 1000 or fewer, it starts at 0
    // and the "showing last" line is left out.
    for (qsizetype i = std::max<qsizetype>(0, total - kExportLines); i < total; ++i) {
        text += m_lines.at(i);
        text += QLatin1Char('\n');
    }
    return text;
}

int ServiceLog::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
}

QVariant ServiceLog::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_lines.size())
        return {};
    if (role == Qt::DisplayRole || role == LineRole)
        return m_lines.at(index.row());
    return {};
}

QHash<int, QByteArray> ServiceLog::roleNames() const
{
    return {{LineRole, "line"}, {Qt::DisplayRole, "display"}};
}

#include "moc_servicelog.cpp"
