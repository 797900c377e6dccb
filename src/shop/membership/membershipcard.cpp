/*
 * Each trigger, be it an account or membership change, a new language, another provider or the
 * timer, ends in refresh(), which chooses the view, has factsOf() work out the card's values and
 * emits changed() once. The getters only hand out that stored result, so m_view and m_facts are
 * replaced together before the signal goes out. The timer runs only while a card is on show,
 * because the time left moves on without any signal from the provider.
 */
#include "membershipcard.h"

#include "apiprovider.h"
#include "applocalizations.h"
#include "clienterror.h"
#include "clock.h"
#include "membership.h"
#include "settingsprovider.h"
#include "upgradepackage.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMembershipCard, "lumvaren.shop.membership")

MembershipCard::MembershipCard(QObject *parent)
    : QObject(parent)
    , m_tick(new Timer(this))
{
    m_tick->setInterval(kRefreshEvery);
    connect(m_tick, &Timer::timeout, this, &MembershipCard::refresh);
    connect(AppLocalizations::instance(), &AppLocalizations::languageChanged, this, &MembershipCard::refresh);
}

MembershipCard::~MembershipCard() = default;

void MembershipCard::setApi(ApiProvider *api)
{
    if (m_api == api)
        return;
    // The old provider has to be let go before m_api is overwritten, or its changes would still
    // refresh a card that now reads another one. A provider that was destroyed has already turned
    // the QPointer null, so it is skipped.
    if (m_api) {
        m_api->account()->disconnect(this);
        m_api->membership()->disconnect(this);
    }
    m_api = api;
    if (m_api) {
        connect(m_api->account(), &AccountState::changed, this, &MembershipCard::refresh);
        connect(m_api->membership(), &MembershipState::changed, this, &MembershipCard::refresh);
    }
    emit apiChanged();
    refresh();
}

QString MembershipCard::statusName(const QString &status)
{
    AppLocalizations *l10n = AppLocalizations::instance();
    const QString lower = status.toLower();
    if (lower == u"active")
        return l10n->active();
    if (lower == u"expired")
        return l10n->expired();
    if (lower == u"trial")
        return l10n->trial();
    return status;
}

QString MembershipCard::toneForDays(qint64 days)
{
    // The limits belong to the lower tone: 7 is "error", 8 and 14 are "warning", 15 is "primary".
    // Zero and negative days are "error" too.
    if (days <= 7)
        return QStringLiteral("error");
    if (days <= 14)
        return QStringLiteral("warning");
    return QStringLiteral("primary");
}

MembershipCard::Facts MembershipCard::factsOf(const Json &map)
{
    AppLocalizations *l10n = AppLocalizations::instance();
    const Membership m = Membership::fromJson(map);
    Facts f;
    const bool ended = m.isExpired();
    // Only a known running state shows as active; "inactive", "suspended" or
    // any other word is not a membership the user can use, whatever its end.
    const bool running = m.status == u"active" || m.status == u"trial";
    // When a trial has ended, expired is true and trial false, so the two layouts exclude each
    // other.
    f.expired = ended || !running;
    f.trial = !f.expired && m.isActiveTrial();

    // The raw map is asked here so that a missing or null status gives the bare membership word,
    // without a leading blank.
    const auto status = map.find("status");
    if (status == map.end() || status->is_null())
        f.statusTitle = l10n->membership();
    else
        f.statusTitle = statusName(m.status) + QLatin1Char(' ') + l10n->membership();
    f.statusLabel = f.trial ? l10n->trial() : l10n->active();
    f.fraction = Membership::remainingFraction(m.updatedAt, m.expiredAt);
    f.endDate = formatMembershipDate(m.expiresAt());
    // This follows the end alone, not f.expired: a suspended membership whose end lies ahead uses
    // the expired layout but still reads "expires on".
    f.endLine = ended ? l10n->expiredOn(f.endDate) : l10n->expiresOn(f.endDate);

    const Membership::TimeLeft left = m.timeLeft();
    f.daysLeft = left.days;
    // Only the largest whole unit is told: 0 days, 5 hours and 20 minutes gives 5 hours, 0 hours
    // and 40 minutes gives 40 minutes, and all zeros leave the text empty.
    if (left.days > 0)
        f.timeLeftText = l10n->daysRemaining(left.days);
    else if (left.hours < 1 && left.minutes > 0)
        f.timeLeftText = l10n->minutesRemaining(left.minutes);
    else if (left.hours >= 1)
        f.timeLeftText = l10n->hoursRemaining(left.hours);
    f.timeLeftTone = toneForDays(left.days);
    return f;
}

void MembershipCard::refresh()
{
    QString view;
    Facts facts;
    if (!m_api || !m_api->account()->isAuthenticated()) {
        view = QStringLiteral("signedOut");
    } else if (m_api->membership()->isMembershipLoading()) {
        view = QStringLiteral("loading");
    } else if (const auto &map = m_api->membership()->membership(); !map || !map->is_object()) {
        view = QStringLiteral("empty");
    } else {
        try {
            // If this throws, facts keeps its defaults, so no half-filled card is stored.
            facts = factsOf(*map);
            view = QStringLiteral("card");
        } catch (const std::exception &e) {
            qCWarning(lcMembershipCard).noquote() << "Membership card: unreadable membership:" << ClientError::describe(e);
            view = QStringLiteral("empty");
        }
    }
    m_view = view;
    m_facts = std::move(facts);
    // A shown card follows the clock; nothing else needs the tick.
    if (m_view == u"card") {
        if (!m_tick->isActive())
            m_tick->start();
    } else {
        m_tick->stop();
    }
    emit changed();
}

QVariant MembershipCard::upgradePackage() const
{
    if (!m_api)
        return QVariant();
    const auto pick = UpgradePackage::mostExpensivePackage(m_api->shop()->products());
    return pick ? jsonToVariant(*pick) : QVariant();
}

#include "moc_membershipcard.cpp"
