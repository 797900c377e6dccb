#pragma once

#include "apiprovider.h"
#include "json.h"
#include "jsonlistmodel.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// The shop's bonus section as QML shows it: the provider's bonus list without
// "refer_bonus", every "share_bonus" first, each as a card row with its
// title, reward length and state, rebuilt whenever the provider or the
// language changes. It also claims a bonus through the provider and tells the
// outcome, for the referral share sheet and for views without a shop screen.
//
// Row roles: name, title, days, durationText, rewardText, state
// ("available", "claimed", "locked"; "invite" for every card when signed
// out), isShare, isWelcome, accent (the kind colour).
class BonusBoard : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The ApiProvider the section reads (set from QML; may go away).
    Q_PROPERTY(ApiProvider *api READ api WRITE setApi NOTIFY apiChanged)
    /// The cards, one row per shown bonus.
    Q_PROPERTY(JsonListModel *cards READ cards CONSTANT)
    /// The bonus list is being loaded: only the spinner shows.
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    /// Signed in: the cards show their state; otherwise they invite to register.
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    /// A claim started here is on its way.
    Q_PROPERTY(bool claiming READ claiming NOTIFY changed)
public:
    explicit BonusBoard(QObject *parent = nullptr);
    ~BonusBoard() override;

    ApiProvider *api() const { return m_api; }
    void setApi(ApiProvider *api);
    JsonListModel *cards() const { return m_cards; }
    bool loading() const { return m_loading; }
    bool signedIn() const { return m_signedIn; }
    bool claiming() const { return m_claiming > 0; }

    // The bonuses to show, in order: "refer_bonus" dropped, every
    // "share_bonus" first, the rest in the list's order. Entries that are no
    // objects are dropped too.
    static Json shownBonuses(const Json &bonuses);
    // "available" (also when claimed too), "claimed" or "locked".
    static QString cardState(const Json &bonus);
    // The card title: the welcome and share bonuses' own titles; any other
    // name with "_" as blanks and each word capitalised ("VIP_week" gives
    // "Vip Week").
    Q_INVOKABLE static QString bonusTitle(const QString &name);
    // The reward length: days from 1 day on (one decimal unless whole), hours
    // from one hour, else minutes rounded half away from zero.
    Q_INVOKABLE static QString bonusDurationText(double days);
    // "+", the reward length and the reward word.
    static QString rewardText(double days);
    // The kind colour: the welcome bonus's teal (0, 150, 136), every other
    // bonus's purple (156, 39, 176).
    Q_INVOKABLE static QColor accentOf(const QString &name);

    // Claims `name` through the provider; claimFinished tells the outcome.
    // Nothing happens without a provider.
    Q_INVOKABLE void claim(const QString &name);

signals:
    void apiChanged();
    void changed();
    // `claimed` is false for a refusal, a failure or no session.
    void claimFinished(const QString &name, bool claimed);

private:
    void rebuild();
    QCoro::Task<> runClaim(QString name);

    QPointer<ApiProvider> m_api;
    JsonListModel *m_cards = nullptr;
    bool m_loading = false;
    bool m_signedIn = false;
    int m_claiming = 0;
};
