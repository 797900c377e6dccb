#pragma once

#include "canceltoken.h"
#include "latencytestprogress.h"
#include "serverpickersource.h"
#include "serverrow.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// The server picker's state: the automatic entry (row 0) and one entry per
// country of the server list, sorted by the country names in the interface
// language's collation, with server counts, the lock state, the selection
// and a latency badge fed by one latency test per opening.
//
// A pick records the zone in the source, asks the sheet to close and hands
// the chosen node to the selection action (the dashboard's reload). A locked
// country asks for the usage-limit notice and leaves everything as it was.
// After close() nothing of the picker changes any more.
class ServerPicker : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The dashboard makes the server picker")
    /// Rows, the automatic entry included.
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    /// The source is there (without it the picker shows an empty box).
    Q_PROPERTY(bool available READ available NOTIFY countChanged)
    /// The automatic choice is on.
    Q_PROPERTY(bool autoSelected READ autoSelected NOTIFY countChanged)

public:
    enum Role {
        IsAutoRole = Qt::UserRole + 1,
        CodeRole,
        NameRole,
        FlagRole,
        ServerCountRole,
        SubtitleRole,
        LockedRole,
        SelectedRole,
        ProbingRole,     // a progress record exists (the badge is live)
        LatencyDoneRole,
        LatencyTotalRole,
        LatencyBestRole, // milliseconds, -1 while none
    };

    // The selection action: the chosen node (none for the automatic choice).
    using OnSelected = std::function<QCoro::Task<>(std::optional<QString>)>;
    // The latency test over the list: reports (row index, latency or none)
    // while the token has not fired.
    using Prober = std::function<void(QList<NodeProber::ServerRow>, CancelTokenPtr,
                                      std::function<void(int, std::optional<int>)>)>;

    explicit ServerPicker(ServerPickerSource *source, QObject *parent = nullptr);
    ~ServerPicker() override;

    void setOnSelected(OnSelected onSelected) { m_onSelected = std::move(onSelected); }
    void setProber(Prober prober) { m_prober = std::move(prober); }
    // The language tag the names are given and sorted in; the interface's
    // language by default.
    void setLocaleTag(const QString &tag);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool available() const { return m_source && m_source->available(); }
    bool autoSelected() const { return m_source && m_source->isAutoZone(); }
    bool isShown() const { return m_shown; }
    bool probing() const { return m_probing; }
    std::optional<LatencyTestProgress> latency(const QString &code) const;
    // Country codes in the shown order.
    Q_INVOKABLE QStringList countryCodes() const;

    // After a frame was drawn: starts the latency test once per opening when
    // the list has servers.
    Q_INVOKABLE void afterFrame();
    // A press on row `row`.
    Q_INVOKABLE void pick(int row);
    // The row of the chosen entry (0, the automatic one, when none is).
    Q_INVOKABLE int selectedRow() const;
    // The next row after `from` (wrapping) whose name starts with `prefix`,
    // ignoring case; -1 when none does.
    Q_INVOKABLE int findByPrefix(const QString &prefix, int from = 0) const;
    // The sheet closed: the latency test stops and its late results are dropped.
    Q_INVOKABLE void close();
    // The sheet is gone: closes and deletes the picker later.
    Q_INVOKABLE void release();

    void selectAuto();
    void selectZone(const QString &code, bool locked);
    void probeAll(const Json &servers);
    void onProbeResult(const QString &country, std::optional<int> latency);

signals:
    void countChanged();
    // The sheet holding the picker closes.
    void closeRequested();
    // The usage-limit notice for a locked country.
    void lockedNoticeRequested();

private:
    struct Entry
    {
        QString code;
        QString name;
        int servers = 0;
    };

    void rebuild();
    void runSelected(std::optional<QString> node);
    int rowOf(const QString &code) const;

    QPointer<ServerPickerSource> m_source;
    OnSelected m_onSelected;
    Prober m_prober;
    QString m_localeTag;
    QList<Entry> m_entries; // countries, sorted
    QHash<QString, LatencyTestProgress> m_latencies;
    CancelTokenPtr m_token;
    bool m_probing = false;
    bool m_shown = true;
};
