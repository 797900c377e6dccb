/*
 * Turns the shop's bonus list into display rows and runs claims on it. rebuild() is the one place
 * that fills the card model: it reads the account and shop states, filters and orders through
 * shownBonuses(), and formats each row with the static helpers. It runs when the provider is set
 * and whenever the account, the shop or the language changes. claim() goes another way, through a
 * coroutine that counts claims in progress and reports the result by signal; it does not touch the
 * rows itself.
 */
#include "bonusboard.h"

#include "apiprovider.h"
#include "applocalizations.h"
#include "jsonlistmodel.h"

#include <QStringList>

#include <cmath>

namespace {

const char *const kShareBonus = "share_bonus";
const char *const kWelcomeBonus = "welcome_bonus";
const char *const kReferBonus = "refer_bonus";

// A missing key or a value of another type gives the empty text, so a malformed bonus still makes
// a row. The two readers below fall back to false and 0 in the same way.
QString textMember(const Json &map, const char *key)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

bool flagMember(const Json &map, const char *key)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

double numberMember(const Json &map, const char *key)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_number() ? it->get<double>() : 0;
}

// A count written as digits: whole numbers as they are, others with one
// decimal.
QString bonusNumber(double value)
{
    // The bound keeps the cast within qint64. 7.0 gives "7" and 2.5 gives "2.5".
    if (value == std::floor(value) && std::abs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'f', 1);
}

// The count a plural unit word is chosen by: the number itself when whole; a
// fraction reads with the general form, which "other" carries in the
// catalogue's languages.
qint64 pluralCount(double value)
{
    return value == std::floor(value) && std::abs(value) < 1e15 ? static_cast<qint64>(value) : 100;
}

// A number and its unit word. Some languages write the count into the unit's
// own forms (Arabic "{count} أيام"); there the number takes the count's place
// instead of going in front.
QString withUnit(double value, QString (AppLocalizations::*unit)(qint64) const)
{
    // For 1.5 the count is 100: a word holding "100" gets "1.5" in its place, and a word without
    // it gets "1.5 " in front.
    const qint64 count = pluralCount(value);
    const QString word = (AppLocalizations::instance()->*unit)(count);
    const QString number = bonusNumber(value);
    const QString countText = QString::number(count);
    if (word.contains(countText))
        return QString(word).replace(countText, number);
    return number + QLatin1Char(' ') + word;
}

} // namespace

BonusBoard::BonusBoard(QObject *parent)
    : QObject(parent)
    , m_cards(new JsonListModel(this))
{
    // The rows hold finished texts, so a new language means building them again.
    connect(AppLocalizations::instance(), &AppLocalizations::languageChanged, this, &BonusBoard::rebuild);
}

BonusBoard::~BonusBoard() = default;

void BonusBoard::setApi(ApiProvider *api)
{
    if (m_api == api)
        return;
    if (m_api) {
        // Without this, changes in the old provider would still rebuild the board.
        m_api->account()->disconnect(this);
        m_api->shop()->disconnect(this);
    }
    m_api = api;
    if (m_api) {
        connect(m_api->account(), &AccountState::changed, this, &BonusBoard::rebuild);
        connect(m_api->shop(), &ShopState::changed, this, &BonusBoard::rebuild);
    }
    emit apiChanged();
    rebuild();
}

Json BonusBoard::shownBonuses(const Json &bonuses)
{
    // Share bonuses come first and each group keeps its order: welcome, refer, share gives share,
    // welcome.
    Json shares = Json::array();
    Json others = Json::array();
    if (!bonuses.is_array())
        return shares;
    for (const Json &b : bonuses) {
        if (!b.is_object())
            continue;
        const QString name = textMember(b, "name");
        if (name == QLatin1String(kReferBonus))
            continue;
        (name == QLatin1String(kShareBonus) ? shares : others).push_back(b);
    }
    for (Json &b : others)
        shares.push_back(std::move(b));
    return shares;
}

QString BonusBoard::cardState(const Json &bonus)
{
    // A bonus flagged both available and claimed reads as available.
    if (flagMember(bonus, "available"))
        return QStringLiteral("available");
    if (flagMember(bonus, "claimed"))
        return QStringLiteral("claimed");
    return QStringLiteral("locked");
}

QString BonusBoard::bonusTitle(const QString &name)
{
    AppLocalizations *l10n = AppLocalizations::instance();
    if (name == QLatin1String(kWelcomeBonus))
        return l10n->welcomeBonus();
    if (name == QLatin1String(kShareBonus))
        return l10n->shareBonus();
    if (name.isEmpty())
        return QString();
    // Names without a translation are spelled from their key: "early_bird" gives "Early Bird".
    QStringList words = QString(name).replace(QLatin1Char('_'), QLatin1Char(' ')).split(QLatin1Char(' '));
    for (QString &w : words) {
        if (!w.isEmpty())
            w = w.left(1).toUpper() + w.mid(1).toLower();
    }
    return words.join(QLatin1Char(' '));
}

QString BonusBoard::bonusDurationText(double days)
{
    if (days >= 1)
        return withUnit(days, &AppLocalizations::daysUnit);
    // Half a day reads as 12 hours; 0.02 days is 0.48 hours, so 28.8 minutes, rounded to 29.
    const double hours = days * 24;
    if (hours < 1)
        return withUnit(std::round(hours * 60), &AppLocalizations::minutesUnit); // halves away from zero
    return withUnit(hours, &AppLocalizations::hoursUnit);
}

QString BonusBoard::rewardText(double days)
{
    return QLatin1Char('+') + bonusDurationText(days) + QLatin1Char(' ') + AppLocalizations::instance()->membership();
}

QColor BonusBoard::accentOf(const QString &name)
{
    return name == QLatin1String(kWelcomeBonus) ? QColor(0, 150, 136) : QColor(156, 39, 176);
}

void BonusBoard::rebuild()
{
    const bool signedIn = m_api && m_api->account()->isAuthenticated();
    const bool loading = m_api && m_api->shop()->isLoadingBonuses();
    Json rows = Json::array();
    if (m_api && !loading) {
        for (const Json &b : shownBonuses(m_api->shop()->bonuses())) {
            const QString name = textMember(b, "name");
            const double days = numberMember(b, "days");
            Json row = Json::object();
            row["name"] = name.toStdString();
            row["title"] = bonusTitle(name).toStdString();
            row["days"] = days;
            row["durationText"] = bonusDurationText(days).toStdString();
            row["rewardText"] = rewardText(days).toStdString();
            // Signed out, every card invites, whatever its flags say.
            row["state"] = signedIn ? cardState(b).toStdString() : std::string("invite");
            row["isShare"] = name == QLatin1String(kShareBonus);
            row["isWelcome"] = name == QLatin1String(kWelcomeBonus);
            row["accent"] = accentOf(name).name().toStdString();
            rows.push_back(std::move(row));
        }
    }
    // Flags and rows are all in place before changed goes out.
    m_signedIn = signedIn;
    m_loading = loading;
    m_cards->setList(rows);
    emit changed();
}

void BonusBoard::claim(const QString &name)
{
    if (!m_api)
        return;
    runClaim(name);
}

QCoro::Task<> BonusBoard::runClaim(QString name)
{
    // The board may be destroyed while the claim is under way, so self is checked before any
    // member is touched again.
    QPointer<BonusBoard> self(this);
    QPointer<ApiProvider> api(m_api);
    // A counter, not a flag, since claims can overlap.
    ++m_claiming;
    emit changed();
    const bool claimed = co_await api->shop()->claimBonus(name);
    if (!self)
        co_return;
    // The count drops before claimFinished, so its handlers no longer see this claim as running.
    --m_claiming;
    emit changed();
    emit claimFinished(name, claimed);
}

#include "moc_bonusboard.cpp"
