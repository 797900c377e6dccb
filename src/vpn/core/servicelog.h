#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

class Timer;

// The service log: follows the Korrin core's log file like a tail (a tick
// every second reads what was added), keeps the newest complete, non-blank
// lines in memory for the service-log card, empties both on request and
// exports them as plain text. A list model of the lines, oldest first.
//
// The file is read or emptied only while it is a regular file (not a link or
// a device). A tick reads at most kMaxReadPerTick bytes: a log that grew
// further since the last tick is skipped ahead to its newest bytes. A UTF-8
// character whose bytes straddle two ticks is kept whole; malformed bytes
// show as replacement characters. A file that got shorter, or was replaced
// by another file, is read again from its start.
class ServiceLog : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The service log belongs to KorrinProvider")
    /// Number of lines held.
    Q_PROPERTY(int count READ count NOTIFY linesChanged)
    /// Whether the core named a log file, so the log can fill.
    Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)

public:
    static constexpr int kMaxLines = 7000;
    static constexpr int kExportLines = 1000;
    static constexpr qint64 kMaxReadPerTick = 4 * 1024 * 1024;
    static constexpr std::chrono::milliseconds kTickInterval{1000};

    enum Roles { LineRole = Qt::UserRole + 1 };

    explicit ServiceLog(QObject *parent = nullptr);
    ~ServiceLog() override;

    // Follows the file at `path` from now on: a first read at once, then one
    // every kTickInterval on the process clock.
    void start(const QString &path);
    // Stops the tail timer for good.
    void stop();
    bool isActive() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }

    // One tail step (what the timer runs).
    void readNewLines();
    // Splits text read from the file into lines and adds the complete,
    // non-blank ones.
    void appendText(const QString &text);
    // Empties the lines and the file, and reads again from the file's start.
    void clear();
    // "=== Service Logs ===", the export time, the number of lines, and the
    // newest kExportLines lines.
    QString exportText() const;

    // A copy of the lines, oldest first.
    QStringList lines() const { return m_lines; }
    int count() const { return static_cast<int>(m_lines.size()); }
    qint64 readOffset() const { return m_offset; }
    QString partialLine() const { return m_partial; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    // Lines were added or removed.
    void linesChanged();
    void activeChanged();

private:
    // The file as this tick sees it: its size and identity.
    struct FileState
    {
        qint64 size = 0;
        quint64 device = 0;
        quint64 inode = 0;
    };
    void restartFromBeginning();
    void removeAllLines();
    void addLines(QStringList added);

    QString m_path;
    Timer *m_timer = nullptr;
    QStringList m_lines;
    qint64 m_offset = 0;
    QString m_partial;
    QStringDecoder m_decoder;
    std::optional<FileState> m_identity;
    // After a skip ahead: the text up to the next line break is the rest of
    // a line whose start was skipped.
    bool m_discardToLineEnd = false;
    bool m_reading = false;
};
