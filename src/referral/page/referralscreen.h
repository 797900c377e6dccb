#pragma once

#include "appicons.h"
#include "referralenvironment.h"

#include <QColor>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QRectF>

#include <optional>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

class JsonListModel;

// The referral page: four tabs (overview, rewards, network, earnings), each
// loading its data from ApiProvider the first time it is shown. A tab counts
// as loaded only once its loads have succeeded, so a tab whose load failed
// asks again on its next visit; pull-to-refresh forgets every tab and loads
// the visible one again, forced. Everything shown is read afresh from the
// provider whenever it changes.
class ReferralScreen : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The page item messages are shown over.
    Q_PROPERTY(QObject *view MEMBER m_view NOTIFY viewChanged)
    /// An ApiProvider is there; without one the page shows only the unavailable text.
    Q_PROPERTY(bool hasApi READ hasApi CONSTANT)
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY dataChanged)
    /// The tab shown: 0 overview, 1 rewards, 2 network, 3 earnings.
    Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY currentTabChanged)
    /// The earnings period: "month" or "year".
    Q_PROPERTY(QString period READ period WRITE selectPeriod NOTIFY periodChanged)
    /// A first load is running and nothing is known yet: a spinner stands for the tabs.
    Q_PROPERTY(bool showSpinner READ showSpinner NOTIFY dataChanged)
    /// A pull-to-refresh or the header's refresh is running.
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY refreshingChanged)

    // ---- overview ----
    /// The code as the provider has it ("..." while it loads).
    Q_PROPERTY(QString code READ code NOTIFY dataChanged)
    Q_PROPERTY(bool codeValid READ codeValid NOTIFY dataChanged)
    Q_PROPERTY(QString tierName READ tierName NOTIFY dataChanged)
    Q_PROPERTY(QColor tierColor READ tierColor NOTIFY dataChanged)
    Q_PROPERTY(IconGlyph tierIcon READ tierIcon NOTIFY dataChanged)
    /// Link rows: kind ("short" or "site"), title, hint, link.
    Q_PROPERTY(JsonListModel *linkRows READ linkRows CONSTANT)
    /// The poster card is shown: the refer bonus gives more than 0 days.
    Q_PROPERTY(bool showPoster READ showPoster NOTIFY dataChanged)
    /// The refer bonus's days as the poster writes them (a whole number).
    Q_PROPERTY(qint64 posterDays READ posterDays NOTIFY dataChanged)
    /// The link the poster's QR code carries.
    Q_PROPERTY(QString posterLink READ posterLink NOTIFY dataChanged)
    /// The poster item (a ReferralPosterItem) that is rendered for sharing and saving.
    Q_PROPERTY(QObject *poster MEMBER m_poster NOTIFY viewChanged)
    /// The item a share sheet points from (the overview tab).
    Q_PROPERTY(QObject *shareOrigin MEMBER m_shareOrigin NOTIFY viewChanged)

    // ---- rewards ----
    /// The first-payment rate in percent; undefined without rates.
    Q_PROPERTY(QVariant firstPercent READ firstPercent NOTIFY dataChanged)
    /// No tiers known: the empty-answer text stands for the ladder.
    Q_PROPERTY(bool ladderEmpty READ ladderEmpty NOTIFY dataChanged)
    /// Level cards: index, name, members, newThisMonth, commission (text), rate, color.
    Q_PROPERTY(JsonListModel *levels READ levels CONSTANT)
    /// The next-tier card: name, color, icon, members/needMembers, earned/needCommission
    /// (texts), membersMet, commissionMet, membersProgress, commissionProgress; empty without one.
    Q_PROPERTY(QVariantMap nextTier READ nextTier NOTIFY dataChanged)

    // ---- network ----
    /// Leaderboard rows: position, distance, count, commission (text), color.
    Q_PROPERTY(JsonListModel *leaderboard READ leaderboard CONSTANT)

    // ---- earnings ----
    /// The period's amount as text (this month or all time).
    Q_PROPERTY(QString earningsAmount READ earningsAmount NOTIFY dataChanged)
    /// "This Month" or "Total Earnings", by the period.
    Q_PROPERTY(QString earningsPeriodTitle READ earningsPeriodTitle NOTIFY dataChanged)
    /// Every commission record, not only those listed.
    Q_PROPERTY(int recordCount READ recordCount NOTIFY dataChanged)
    /// The first ten records: badge, color, date, amount (text).
    Q_PROPERTY(JsonListModel *earnings READ earnings CONSTANT)
public:
    enum Tab { Overview = 0, Rewards = 1, Network = 2, Earnings = 3 };
    Q_ENUM(Tab)
    static constexpr int kTabCount = 4;
    static constexpr int kHistoryRows = 10;

    explicit ReferralScreen(QObject *parent = nullptr);
    ~ReferralScreen() override;

    void setEnvironment(ReferralEnvironment environment);

    bool hasApi() const { return bool(m_env.api); }
    bool isSignedIn() const;
    int currentTab() const { return m_currentTab; }
    // A settled tab change: loads the tab unless it is loaded.
    void setCurrentTab(int tab);
    QString period() const { return m_period; }
    bool showSpinner() const;
    bool isRefreshing() const { return m_refreshing; }

    QString code() const;
    bool codeValid() const;
    QString tierName() const;
    QColor tierColor() const;
    IconGlyph tierIcon() const;
    JsonListModel *linkRows() const { return m_linkRows; }

    QVariant firstPercent() const;
    bool ladderEmpty() const { return m_ladderEmpty; }
    JsonListModel *levels() const { return m_levels; }
    QVariantMap nextTier() const { return m_nextTier; }
    JsonListModel *leaderboard() const { return m_leaderboard; }
    QString earningsAmount() const;
    QString earningsPeriodTitle() const;
    int recordCount() const;
    JsonListModel *earnings() const { return m_earnings; }

    bool showPoster() const { return referBonusDays() > 0; }
    qint64 posterDays() const;
    QString posterLink() const;
    // The refer bonus's "days": the first map named "refer_bonus" among the
    // bonuses; 1 without one, or when its days are missing or no number.
    double referBonusDays() const;

    Q_INVOKABLE bool isTabLoaded(int tab) const { return m_loadedTabs.contains(tab); }
    // The icons of the level cards and the tier badge, by level index.
    Q_INVOKABLE IconGlyph levelIcon(int levelIndex) const;
    Q_INVOKABLE QString periodLabel(const QString &period) const;

    // The first load of the overview; the page calls it after its first frame.
    Q_INVOKABLE void start();
    Q_INVOKABLE void selectPeriod(const QString &period);
    Q_INVOKABLE void startReload();
    Q_INVOKABLE void copyCode();
    Q_INVOKABLE void copyLink(const QString &link);
    // Leaves the page.
    Q_INVOKABLE void back();
    // The poster card's hint row, a long press on the poster (or its save
    // key), and a link row's share button.
    Q_INVOKABLE void onSharePosterTap();
    Q_INVOKABLE void onPosterLongPress();
    Q_INVOKABLE void shareLink(const QString &link);

    // The poster as a PNG file through the share sheet, with the link as its text.
    QCoro::Task<> sharePoster(QString link, QString code);
    // The poster as a PNG into the gallery's "Lumvaren" album.
    QCoro::Task<> savePosterToGallery(QString code);
    // "Referral Code: <code>", a line break and the link through the share sheet.
    QCoro::Task<> shareLinkText(QString code, QString link);

    // Loads one tab's data unless it is loaded (or `force`).
    QCoro::Task<> refresh(int tab, bool force = false);
    // Forgets every tab and loads the visible one, forced.
    QCoro::Task<> reloadAll();

signals:
    void viewChanged();
    void dataChanged();
    void currentTabChanged();
    void periodChanged();
    void refreshingChanged();

private:
    void connectProviders();
    void rebuild();
    void markLoaded(int tab, bool ok);
    // The poster as PNG bytes; nothing (with its message shown) when it is
    // not on screen or gives no image.
    std::optional<QByteArray> renderPoster();
    QRectF shareOriginRect() const;

    ReferralEnvironment m_env;
    QPointer<QObject> m_view;
    QPointer<QObject> m_poster;
    QPointer<QObject> m_shareOrigin;
    QList<QMetaObject::Connection> m_connections;
    int m_currentTab = Overview;
    QString m_period = QStringLiteral("month");
    QSet<int> m_loadedTabs;
    bool m_refreshing = false;
    bool m_started = false;
    bool m_ladderEmpty = true;
    QVariantMap m_nextTier;
    JsonListModel *m_linkRows = nullptr;
    JsonListModel *m_levels = nullptr;
    JsonListModel *m_leaderboard = nullptr;
    JsonListModel *m_earnings = nullptr;
};
