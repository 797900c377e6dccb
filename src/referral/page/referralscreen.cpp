/*
 * Holds the state of the referral page and turns provider data into the rows and texts it shows.
 * Loading and showing are separate: a refresh asks the provider to load what a tab needs, the
 * provider's change signals lead to a rebuild, and the rebuild rewrites every list model from what
 * is known. The set of loaded tabs decides whether visiting a tab loads again. Copying, sharing
 * and saving start from the current code, and their coroutines check that the screen still exists
 * before touching it after a wait.
 */
#include "referralscreen.h"

#include "accountstate.h"
#include "apiprovider.h"
#include "applocalizations.h"
#include "haptics.h"
#include "jsonlistmodel.h"
#include "korrinmessenger.h"
#include "referralformat.h"
#include "referralladder.h"
#include "referralleaderboard.h"
#include "referrallinks.h"
#include "referralstate.h"
#include "tiervocabulary.h"
#include "clock.h"
#include "galleryservice.h"
#include "referralposteritem.h"
#include "shareservice.h"
#include "socialshare.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>

#include <cmath>

namespace ReferralScreenRows {

std::string colorText(const QColor &c)
{
    // Gives "#rrggbb"; the alpha part is dropped.
    return c.name(QColor::HexRgb).toStdString();
}

QVariantMap glyphMap(const IconGlyph &g)
{
    return {{QStringLiteral("codePoint"), uint(g.codePoint)}, {QStringLiteral("style"), g.styleIndex()}};
}

} // namespace ReferralScreenRows

using namespace ReferralScreenRows;

ReferralScreen::ReferralScreen(QObject *parent)
    : QObject(parent), m_env(ReferralEnvironment::app()), m_linkRows(new JsonListModel(this)),
      m_levels(new JsonListModel(this)), m_leaderboard(new JsonListModel(this)), m_earnings(new JsonListModel(this))
{
    // These two last for the screen's whole life, unlike the provider connections, which are
    // replaced with the environment. Both matter because the rows hold finished texts with words
    // and currency already filled in.
    connect(AppLocalizations::instance(), &AppLocalizations::languageChanged, this, &ReferralScreen::rebuild);
    connect(AppIcons::instance(), &AppIcons::currencyChanged, this, &ReferralScreen::rebuild);
    connectProviders();
    // Fills the models from what is known already, without waiting for a first signal.
    rebuild();
}

ReferralScreen::~ReferralScreen() = default;

void ReferralScreen::setEnvironment(ReferralEnvironment environment)
{
    m_env = std::move(environment);
    // The marks describe the former provider's data. Nothing is loaded here; the next refresh of a
    // tab does that.
    m_loadedTabs.clear();
    connectProviders();
    rebuild();
}

void ReferralScreen::connectProviders()
{
    // Without this, a former provider would go on triggering rebuilds, and setting the same one
    // twice would run each rebuild twice.
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    if (ApiProvider *api = m_env.api) {
        m_connections << connect(api->referral(), &ReferralState::changed, this, &ReferralScreen::rebuild)
                      << connect(api->account(), &AccountState::changed, this, &ReferralScreen::rebuild);
    }
}

// ---- what the page shows ---------------------------------------------------

bool ReferralScreen::isSignedIn() const
{
    return m_env.api && m_env.api->account()->isAuthenticated();
}

bool ReferralScreen::showSpinner() const
{
    // True only while there is nothing to show yet: once a code or any referral is known, a
    // loading account no longer brings the spinner back.
    ApiProvider *api = m_env.api;
    return api && api->account()->isLoading() && api->referral()->referralCode().isEmpty()
           && api->referral()->referrals().empty();
}

QString ReferralScreen::code() const
{
    return m_env.api ? m_env.api->referral()->referralCode() : QString();
}

bool ReferralScreen::codeValid() const
{
    return ReferralLinkRules::isValidReferralCode(code());
}

QString ReferralScreen::tierName() const
{
    // Without a provider the user counts as tier 1; the colour and icon below do the same.
    const qint64 tier = m_env.api ? m_env.api->referral()->referralTier() : 1;
    const auto &style = TierVocabulary::kTierStyles[size_t(TierVocabulary::styleIndexOfTier(tier))];
    return TierVocabulary::tierLabel(QString::fromLatin1(style.name));
}

QColor ReferralScreen::tierColor() const
{
    const qint64 tier = m_env.api ? m_env.api->referral()->referralTier() : 1;
    return QColor::fromRgba(TierVocabulary::kTierStyles[size_t(TierVocabulary::styleIndexOfTier(tier))].color);
}

IconGlyph ReferralScreen::tierIcon() const
{
    const qint64 tier = m_env.api ? m_env.api->referral()->referralTier() : 1;
    const auto &style = TierVocabulary::kTierStyles[size_t(TierVocabulary::styleIndexOfTier(tier))];
    return TierVocabulary::tierIcon(QString::fromLatin1(style.iconKey));
}

IconGlyph ReferralScreen::levelIcon(int levelIndex) const
{
    return TierVocabulary::levelIcon(levelIndex);
}

QString ReferralScreen::periodLabel(const QString &period) const
{
    return ReferralFormat::periodLabel(period);
}

QVariant ReferralScreen::firstPercent() const
{
    const std::optional<qint64> p = m_env.api ? m_env.api->referral()->firstCommissionPercent() : std::nullopt;
    // An invalid variant means the percentage is unknown, which QML can tell apart from a real 0.
    return p ? QVariant(*p) : QVariant();
}

QString ReferralScreen::earningsAmount() const
{
    const Json stats = m_env.api ? m_env.api->referral()->commissionStats() : Json::object();
    // Every period other than "month" shows the total, and the title below makes the same choice,
    // so the two stay in step.
    const bool month = m_period == u"month";
    return ReferralFormat::formatPriceAud(JsonRead::wholeOrZero(stats, month ? "this_month" : "total_earned"));
}

QString ReferralScreen::earningsPeriodTitle() const
{
    return m_period == u"month" ? AppLocalizations::instance()->thisMonth() : AppLocalizations::instance()->totalEarnings();
}

int ReferralScreen::recordCount() const
{
    return m_env.api ? int(m_env.api->referral()->commissionRecords().size()) : 0;
}

// Recomputes all rows at once from the provider's current values and loads nothing, so it can run
// on any signal. The notification comes last, when the models, the ladder flag and the next tier
// already agree.
void ReferralScreen::rebuild()
{
    ApiProvider *api = m_env.api;
    const AppLocalizations *l10n = AppLocalizations::instance();

    // Overview: the short link first, then the site link, only for a real code.
    Json links = Json::array();
    // Without a real code the list is replaced by an empty one, which also removes links left from
    // an earlier account.
    if (api && codeValid()) {
        const QString raw = code();
        const QString domain = ReferralLinkRules::firstReferralDomain(api->referral()->referralShortDomains());
        if (!domain.isEmpty()) {
            links.push_back({{"kind", "short"},
                             {"title", l10n->blockResistantShortLink().toStdString()},
                             {"hint", l10n->spareDomainLinkHint().toStdString()},
                             {"link", ReferralLinkRules::buildDomainReferralLink(raw, domain).toStdString()}});
        }
        links.push_back({{"kind", "site"},
                         {"title", l10n->yourReferralLink().toStdString()},
                         {"hint", l10n->permanentWebsiteLinkHint().toStdString()},
                         {"link", ReferralLinkRules::buildReferralLink(raw).toStdString()}});
    }
    m_linkRows->setList(links);

    // Rewards.
    const ReferralState *state = api ? api->referral() : nullptr;
    // Without a provider the default ladder is used, whose `empty` flag is true.
    const ReferralLadder ladder = state ? ReferralLadder::build(state->referralTier(), state->referralTiers(),
                                                                 state->downlineCountsByLevel(),
                                                                 state->downlineJoinedThisMonth(), state->commissionStats())
                                        : ReferralLadder{};
    m_ladderEmpty = ladder.empty;
    Json levels = Json::array();
    // Amounts are stored as formatted text, so a currency change needs a new rebuild to reach
    // them.
    for (int i = 0; i < ladder.visibleLevels.size(); ++i) {
        const LevelEntry &level = ladder.visibleLevels[i];
        levels.push_back({{"index", i},
                          {"name", level.name.toStdString()},
                          {"members", level.members},
                          {"newThisMonth", level.newThisMonth},
                          {"commission", ReferralFormat::formatPriceAud(level.commissionCents).toStdString()},
                          {"rate", level.commissionRate},
                          {"color", colorText(level.color)}});
    }
    m_levels->setList(levels);
    // Cleared first, so a next tier shown earlier does not linger once the ladder has none.
    m_nextTier.clear();
    if (ladder.next) {
        const NextTierProgress &n = *ladder.next;
        // The pairs are display texts: 12 members of 50 needed give "12 / 50". The progress values
        // stay numbers between 0 and 1.
        m_nextTier = {{QStringLiteral("name"), n.name},
                      {QStringLiteral("color"), n.color},
                      {QStringLiteral("icon"), QVariant::fromValue(n.icon)},
                      {QStringLiteral("members"), QString::number(n.totalMembers) + QStringLiteral(" / ") + QString::number(n.needMembers)},
                      {QStringLiteral("commission"), ReferralFormat::formatPriceAud(n.totalEarned) + QStringLiteral(" / ")
                                                          + ReferralFormat::formatPriceAud(n.needCommission)},
                      {QStringLiteral("membersMet"), n.membersMet},
                      {QStringLiteral("commissionMet"), n.commissionMet},
                      {QStringLiteral("membersProgress"), n.membersProgress},
                      {QStringLiteral("commissionProgress"), n.commissionProgress}};
    }

    // Network.
    Json board = Json::array();
    if (state) {
        const QList<LeaderboardRow> rows = ReferralLeaderboard::build(state->affiliateData());
        // Rows arrive sorted and cut to the limit, so the index is the rank: the first row has
        // position 1.
        for (int i = 0; i < rows.size(); ++i) {
            board.push_back({{"position", i + 1},
                             {"distance", rows[i].distance},
                             {"count", rows[i].count},
                             {"commission", ReferralFormat::formatPriceAud(rows[i].commission).toStdString()},
                             {"color", colorText(TierVocabulary::distanceColor(rows[i].distance))}});
        }
    }
    m_leaderboard->setList(board);

    // Earnings.
    Json history = Json::array();
    if (state) {
        const Json &records = state->commissionRecords();
        // Takes the records in the order the provider holds them, up to the row limit.
        for (size_t i = 0; i < records.size() && i < size_t(kHistoryRows); ++i) {
            const Json &record = records[i];
            const Json *distanceValue = JsonRead::member(record, "distance");
            // A missing or non-numeric distance counts as 1, a direct invitation; reading it as
            // zero would give a "D0" badge.
            const qint64 distance = distanceValue && distanceValue->is_number() ? JsonRead::wholeOrZero(record, "distance") : 1;
            const std::optional<QString> created = JsonRead::stringIfString(record, "created_at");
            // The plus sign stands before the currency prefix, so 250 cents read "+A$2.50". A
            // record whose "created_at" is not a text gets an empty date.
            history.push_back({{"badge", ReferralFormat::distanceBadge(distance).toStdString()},
                               {"color", colorText(TierVocabulary::distanceColor(distance))},
                               {"date", ReferralFormat::formatLongDate(created.value_or(QString())).toStdString()},
                               {"amount", (QStringLiteral("+") + ReferralFormat::formatPriceAud(JsonRead::wholeOrZero(record, "amount"))).toStdString()}});
        }
    }
    m_earnings->setList(history);
    emit dataChanged();
}

// ---- loading ---------------------------------------------------------------

void ReferralScreen::start()
{
    if (m_started)
        return;
    // Set before loading, so further calls do nothing even while the first load is under way.
    m_started = true;
    refresh(m_currentTab);
}

void ReferralScreen::setCurrentTab(int tab)
{
    // Choosing the current tab again does not reload it, and an index outside the tabs is ignored.
    if (tab == m_currentTab || tab < 0 || tab >= kTabCount)
        return;
    m_currentTab = tab;
    emit currentTabChanged();
    // The returned task is dropped on purpose: a QCoro coroutine runs on without its task object,
    // which is why it guards itself with a QPointer.
    refresh(tab);
}

void ReferralScreen::markLoaded(int tab, bool ok)
{
    // A failed load leaves the tab unmarked, so the next visit tries again. It does not take away
    // a mark set earlier.
    if (ok)
        m_loadedTabs.insert(tab);
}

// Loads what one tab needs, unless it is loaded already and `force` is not set. It writes no rows
// itself; results reach the page through the provider's change signals.
QCoro::Task<> ReferralScreen::refresh(int tab, bool force)
{
    QPointer<ReferralScreen> self(this);
    QPointer<ApiProvider> api(m_env.api);
    // A signed-out visit loads nothing and leaves no mark, so the tab loads on a later visit after
    // signing in.
    if (!api || !api->account()->isAuthenticated())
        co_return;
    if (!force && m_loadedTabs.contains(tab))
        co_return;
    ReferralState *state = api->referral();
    switch (tab) {
    case Overview: {
        // Both start at once; the second runs while the first is awaited.
        auto code = state->loadReferralCode();
        auto domains = state->loadReferralShortDomains();
        const bool codeOk = co_await std::move(code);
        const bool domainsOk = co_await std::move(domains);
        // Both loads have to succeed. They are awaited one by one into variables, so a failure of
        // the first does not skip waiting for the second.
        if (self)
            markLoaded(Overview, codeOk && domainsOk);
        break;
    }
    case Rewards: {
        // This tab also brings in the data of the Overview and Network tabs when they are not
        // loaded yet. Both answers are taken before the first wait and used again after it, so the
        // marks match what was really requested.
        const bool withOverview = !m_loadedTabs.contains(Overview);
        const bool withNetwork = !m_loadedTabs.contains(Network);
        // Optional because each load starts only when its part is missing. Those that are needed
        // all start before the first wait and so run side by side.
        std::optional<QCoro::Task<bool>> code, domains, downline;
        if (withOverview) {
            code.emplace(state->loadReferralCode());
            domains.emplace(state->loadReferralShortDomains());
        }
        auto rules = state->loadReferralRules();
        if (withNetwork)
            downline.emplace(state->loadDownline());
        // A part that was skipped counts as successful, as its tab is loaded already.
        bool overviewOk = true, networkOk = true;
        if (code) {
            const bool codeOk = co_await std::move(*code);
            const bool domainsOk = co_await std::move(*domains);
            overviewOk = codeOk && domainsOk;
        }
        const bool rulesOk = co_await std::move(rules);
        if (downline)
            networkOk = co_await std::move(*downline);
        // Up to here only locals are used after the waits; the marks below are members, so the
        // screen must still exist.
        if (!self)
            co_return;
        if (withOverview)
            markLoaded(Overview, overviewOk);
        if (withNetwork)
            markLoaded(Network, networkOk);
        // If the rules load but the downline fails, Overview is marked while Network and Rewards
        // are not. The next visit to Rewards then repeats the rules and the downline but not the
        // code and domains.
        markLoaded(Rewards, rulesOk && overviewOk && networkOk);
        break;
    }
    case Network: {
        auto downline = state->loadDownline();
        const bool ok = co_await std::move(downline);
        if (self)
            markLoaded(Network, ok);
        break;
    }
    case Earnings: {
        // The only load that is told about `force`; the others are simply called again.
        auto history = state->loadCommissionHistory(force);
        const bool ok = co_await std::move(history);
        if (self)
            markLoaded(Earnings, ok);
        break;
    }
    default:
        break;
    }
}

QCoro::Task<> ReferralScreen::reloadAll()
{
    QPointer<ReferralScreen> self(this);
    // Forgets every tab, not just the current one: the current tab reloads now and the others when
    // they are next visited.
    m_loadedTabs.clear();
    m_refreshing = true;
    emit refreshingChanged();
    // Forced, so the tab reloads even if another load marks it in the meantime.
    auto load = refresh(m_currentTab, true);
    co_await std::move(load);
    // The screen may have been closed during the load; the flag and signals below belong to it.
    if (!self)
        co_return;
    m_refreshing = false;
    emit refreshingChanged();
    // Brings the rows up to date even if the load ended without a change signal.
    rebuild();
}

void ReferralScreen::startReload()
{
    reloadAll();
}

void ReferralScreen::selectPeriod(const QString &period)
{
    if (period == m_period)
        return;
    m_period = period;
    emit periodChanged();
    // The amount and its title are computed from the period on request, so a notification is
    // enough; none of the list models depends on it.
    emit dataChanged();
}

// ---- actions -----------------------------------------------------------------

void ReferralScreen::copyCode()
{
    QGuiApplication::clipboard()->setText(code());
    Haptics::instance()->tap();
    KorrinMessenger::instance()->showSuccess(AppLocalizations::instance()->codeCopied(), m_view);
}

void ReferralScreen::copyLink(const QString &link)
{
    QGuiApplication::clipboard()->setText(link);
    Haptics::instance()->tap();
    KorrinMessenger::instance()->showSuccess(AppLocalizations::instance()->linkCopied(), m_view);
}

void ReferralScreen::back()
{
    Haptics::instance()->tap();
    m_env.popWith({});
}

// ---- the poster ----------------------------------------------------------------

double ReferralScreen::referBonusDays() const
{
    if (!m_env.api)
        return 1;
    const Json &bonuses = m_env.api->shop()->bonuses();
    if (!bonuses.is_array())
        return 1;
    // The first entry named "refer_bonus" decides. If its days are missing or not a number, the
    // answer is 1 and later entries are not consulted.
    for (const Json &bonus : bonuses) {
        if (!bonus.is_object())
            continue;
        const auto name = bonus.find("name");
        if (name == bonus.end() || !name->is_string() || name->get<std::string>() != "refer_bonus")
            continue;
        const auto days = bonus.find("days");
        if (days == bonus.end() || !days->is_number())
            return 1;
        const double value = days->get<double>();
        return std::isfinite(value) ? value : 1;
    }
    return 1;
}

qint64 ReferralScreen::posterDays() const
{
    const double days = referBonusDays();
    // The range is checked before the cast, which is undefined for values that do not fit. 7.9
    // days give 7; 0.5, negative and huge values give 0.
    return days > 0 && days < 1e15 ? qint64(std::trunc(days)) : 0;
}

QString ReferralScreen::posterLink() const
{
    const QString raw = code();
    const QString domain = m_env.api ? ReferralLinkRules::firstReferralDomain(m_env.api->referral()->referralShortDomains())
                                     : QString();
    // Prefers the short link and falls back to the site link without a usable domain. While the
    // code is still the placeholder, the result is the bare site address.
    if (!ReferralLinkRules::isValidReferralCode(raw) || domain.isEmpty())
        return ReferralLinkRules::buildReferralLink(raw);
    return ReferralLinkRules::buildDomainReferralLink(raw, domain);
}

void ReferralScreen::onSharePosterTap()
{
    Haptics::instance()->tap();
    // Link and code are read at the moment of the tap and passed by value, so a later change of
    // the code does not mix into this share.
    sharePoster(posterLink(), code());
}

void ReferralScreen::onPosterLongPress()
{
    Haptics::instance()->tap();
    savePosterToGallery(code());
}

void ReferralScreen::shareLink(const QString &link)
{
    Haptics::instance()->tap();
    shareLinkText(code(), link);
}

QRectF ReferralScreen::shareOriginRect() const
{
    // The item's own rectangle in scene coordinates. An item that is missing or has no size yet
    // falls through to a one-by-one rectangle, so the origin is not empty.
    if (auto *item = qobject_cast<QQuickItem *>(m_shareOrigin.data())) {
        const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        if (!r.isEmpty())
            return r;
    }
    return QRectF(0, 0, 1, 1);
}

// The poster as PNG bytes. Both failures are shown to the user here, so callers just stop on
// nullopt without a message of their own.
std::optional<QByteArray> ReferralScreen::renderPoster()
{
    const AppLocalizations *l10n = AppLocalizations::instance();
    auto *poster = qobject_cast<ReferralPosterItem *>(m_poster.data());
    // A poster that is not set or of another type casts to null and gets the same message as one
    // that is off screen.
    if (!poster || !poster->isOnScreen()) {
        KorrinMessenger::instance()->showError(l10n->qrCaptureFailed(), m_view);
        return std::nullopt;
    }
    QByteArray png = poster->renderPng();
    if (png.isEmpty()) {
        KorrinMessenger::instance()->showError(l10n->imageGenerationFailed(), m_view);
        return std::nullopt;
    }
    return png;
}

QCoro::Task<> ReferralScreen::sharePoster(QString link, QString code)
{
    QPointer<ReferralScreen> self(this);
    // Rendered before anything is awaited, so the picture shows the poster as it was when the user
    // tapped.
    const std::optional<QByteArray> png = renderPoster();
    if (!png)
        co_return;
    // The local copy keeps the service alive through the wait, even if the environment is replaced
    // or the screen destroyed.
    std::shared_ptr<ShareService> service = m_env.share;
    if (!service) {
        KorrinMessenger::instance()->showError(QStringLiteral("Failed to share: ") + QStringLiteral("no share sheet"), m_view);
        co_return;
    }
    ShareItem item;
    item.text = link;
    item.fileBytes = *png;
    item.fileName = SocialShare::posterFileName(code);
    item.mimeType = QStringLiteral("image/png");
    item.origin = shareOriginRect();
    auto sharing = service->share(std::move(item));
    const ShareOutcome outcome = co_await std::move(sharing);
    // Only an outright failure is reported; other outcomes pass without a message.
    if (self && outcome == ShareOutcome::failed)
        KorrinMessenger::instance()->showError(QStringLiteral("Failed to share: ") + QStringLiteral("the share sheet could not be shown"), m_view);
}

QCoro::Task<> ReferralScreen::savePosterToGallery(QString code)
{
    QPointer<ReferralScreen> self(this);
    std::shared_ptr<GalleryService> gallery = m_env.gallery;
    if (!gallery) {
        KorrinMessenger::instance()->showError(QStringLiteral("Failed to save: ") + QStringLiteral("no gallery"), m_view);
        co_return;
    }
    // Access is requested only when the check says it is missing, so a user who already granted it
    // goes straight on to saving.
    auto check = gallery->hasAccess();
    bool allowed = co_await std::move(check);
    if (!allowed) {
        auto request = gallery->requestAccess();
        allowed = co_await std::move(request);
    }
    // Comes before the refusal message, which needs the screen's view.
    if (!self)
        co_return;
    if (!allowed) {
        KorrinMessenger::instance()->showError(AppLocalizations::instance()->saveImagePermissionDenied(), m_view);
        co_return;
    }
    // Rendered only after access is settled, so a refusal costs no rendering. The poster has to be
    // on screen at this point, not just at the long press.
    const std::optional<QByteArray> png = renderPoster();
    if (!png)
        co_return;
    const qint64 now = Clock::instance().wallNow().millisecondsSinceEpoch();
    // Lives in the coroutine's frame, so the pointer handed to the save stays valid until the wait
    // below is over.
    QString why;
    auto save = gallery->save(*png, SocialShare::galleryName(code, now), QStringLiteral("Lumvaren"), &why);
    const std::optional<QString> saved = co_await std::move(save);
    if (!self)
        co_return;
    // An empty result means the save failed; the reason the gallery left in `why` is added to the
    // message.
    if (!saved) {
        KorrinMessenger::instance()->showError(QStringLiteral("Failed to save: ") + why, m_view);
        co_return;
    }
    KorrinMessenger::instance()->showSuccess(QStringLiteral("QR code saved to gallery"), m_view);
}

QCoro::Task<> ReferralScreen::shareLinkText(QString code, QString link)
{
    QPointer<ReferralScreen> self(this);
    // Held locally for the same reason as in the poster share: the wait may outlast the
    // environment.
    std::shared_ptr<ShareService> service = m_env.share;
    if (!service) {
        KorrinMessenger::instance()->showError(QStringLiteral("Failed to share: ") + QStringLiteral("no share sheet"), m_view);
        co_return;
    }
    ShareItem item;
    // Two lines of text: the label with the code, then the link. No file is attached, unlike the
    // poster share.
    item.text = AppLocalizations::instance()->referralCodeLabel() + u' ' + code + u'\n' + link;
    item.origin = shareOriginRect();
    auto sharing = service->share(std::move(item));
    const ShareOutcome outcome = co_await std::move(sharing);
    if (self && outcome == ShareOutcome::failed)
        KorrinMessenger::instance()->showError(QStringLiteral("Failed to share: ") + QStringLiteral("the share sheet could not be shown"), m_view);
}

#include "moc_referralscreen.cpp"
