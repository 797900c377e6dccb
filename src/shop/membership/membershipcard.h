#pragma once

#include "apiprovider.h"
#include "json.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

class Timer;

// What the shop's membership section shows, derived afresh from the
// provider's membership map whenever the provider, the language or the
// minute changes: the signed-out invitation, the loading card, the empty
// state, or the card with its status lines, the remaining share of the
// period, the end date and the time left. Times are read with the server-time
// parser and compared with the process clock.
//
// Only "active" and "trial" with an end still ahead show as an active card;
// every other status keeps its own word on the expired card's layout, which
// offers renewal.
class MembershipCard : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The ApiProvider the card reads (set from QML; may go away).
    Q_PROPERTY(ApiProvider *api READ api WRITE setApi NOTIFY apiChanged)
    /// "signedOut", "loading", "empty" or "card".
    Q_PROPERTY(QString view READ view NOTIFY changed)
    /// The card uses the expired layout (in the error colour, with renew).
    Q_PROPERTY(bool expired READ expired NOTIFY changed)
    /// An active trial: the upgrade button shows.
    Q_PROPERTY(bool trial READ trial NOTIFY changed)
    /// The title line: the status's name and the membership word.
    Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY changed)
    /// The active card's second line: the trial or the active name.
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed)
    /// The share of the period still left, 0 to 1.
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    /// The end as day/month/year in UTC.
    Q_PROPERTY(QString endDate READ endDate NOTIFY changed)
    /// "Expires on ..." while the end lies ahead, "Expired on ..." after it.
    Q_PROPERTY(QString endLine READ endLine NOTIFY changed)
    /// Days, hours or minutes left; empty when nothing whole is left.
    Q_PROPERTY(QString timeLeftText READ timeLeftText NOTIFY changed)
    /// The time left's colour: "error" (7 days or fewer), "warning" (8 to 14) or "primary".
    Q_PROPERTY(QString timeLeftTone READ timeLeftTone NOTIFY changed)
public:
    // How often a shown card reads the clock again.
    static constexpr std::chrono::seconds kRefreshEvery{30};

    // Everything the card shows for one membership map, at the clock's now.
    struct Facts
    {
        bool expired = true;
        bool trial = false;
        QString statusTitle;
        QString statusLabel;
        double fraction = 0;
        QString endDate;
        QString endLine;
        QString timeLeftText;
        QString timeLeftTone;
        qint64 daysLeft = 0;
    };
    // Throws for a map Membership cannot read (a status that is no text...).
    static Facts factsOf(const Json &map);
    // The localized name of a status compared in lower case ("active",
    // "expired", "trial"); any other text as it is.
    static QString statusName(const QString &status);
    // "error", "warning" or "primary" for a number of whole days left.
    static QString toneForDays(qint64 days);

    explicit MembershipCard(QObject *parent = nullptr);
    ~MembershipCard() override;

    ApiProvider *api() const { return m_api; }
    void setApi(ApiProvider *api);

    QString view() const { return m_view; }
    bool expired() const { return m_facts.expired; }
    bool trial() const { return m_facts.trial; }
    QString statusTitle() const { return m_facts.statusTitle; }
    QString statusLabel() const { return m_facts.statusLabel; }
    double fraction() const { return m_facts.fraction; }
    QString endDate() const { return m_facts.endDate; }
    QString endLine() const { return m_facts.endLine; }
    QString timeLeftText() const { return m_facts.timeLeftText; }
    QString timeLeftTone() const { return m_facts.timeLeftTone; }

    // Reads the provider and the clock again.
    Q_INVOKABLE void refresh();
    // The package renew and upgrade open, from the provider's products (see
    // UpgradePackage); null without products.
    Q_INVOKABLE QVariant upgradePackage() const;

signals:
    void apiChanged();
    void changed();

private:
    QPointer<ApiProvider> m_api;
    QString m_view = QStringLiteral("signedOut");
    Facts m_facts;
    Timer *m_tick = nullptr;
};
