/*
 * Turns a country code or name into a code, a flag emoji or a name in a given language. The text
 * first goes through normalizeCode(); a name then comes from the table chosen by the locale tag,
 * with English filling the gaps and the input returned for an unknown code. The static functions
 * need no object, while the shared CountryNames object adds the app's current language tag, which
 * it follows through AppLocalizations::languageChanged and announces with localeTagChanged.
 */
#include "countrynames.h"

#include "applocalizations.h"
#include "countrynametable.h"

#include <QHash>
#include <QQmlEngine>
#include <QSet>

#include <iterator>

using l10n::CountryNameTable;
using l10n::RegionName;

namespace {

#include "regions/countrycodes.inc"

// A regional indicator symbol is its letter's code point plus this.
constexpr char32_t kRegionalIndicatorOffset = 0x1F1A5;
constexpr char32_t kWhiteFlag[] = {0x1F3F3, 0xFE0F};

const QSet<QString> &isoCodes()
{
    static const QSet<QString> codes = [] {
        QSet<QString> set;
        set.reserve(std::size(kIsoCodes));
        for (const char16_t *code : kIsoCodes)
            set.insert(QString::fromUtf16(code));
        return set;
    }();
    return codes;
}

const QHash<QString, QString> &nameToCode()
{
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> hash;
        hash.reserve(std::size(kNameToCode));
        for (const CountryNameKey &key : kNameToCode)
            hash.insert(QString::fromUtf16(key.name), QString::fromUtf16(key.code));
        return hash;
    }();
    return map;
}

bool isTwoAsciiCapitals(const QString &code)
{
    return code.size() == 2 && code[0] >= u'A' && code[0] <= u'Z' && code[1] >= u'A' && code[1] <= u'Z';
}

// Simplified characters for tags that name the Han simplified script or a
// country that writes it (China, Singapore, Malaysia); Traditional for every
// other Chinese tag.
bool wantsSimplifiedChinese(QStringView localeTag)
{
    // One spelling for both separators and any case: zh_Hans_CN becomes zh-hans-cn.
    const QString tag = localeTag.trimmed().toString().replace(u'_', u'-').toLower();
    if (tag.contains(u"hans"))
        return true;
    static const QStringList countries = {QStringLiteral("zh-sg"), QStringLiteral("zh-cn"), QStringLiteral("zh-my")};
    for (const QString &prefix : countries) {
        // The prefix must be the whole tag or end at a hyphen: zh-cn and zh-cn-x match, zh-cnx
        // does not.
        if (tag == prefix || (tag.startsWith(prefix) && tag.size() > prefix.size() && tag[prefix.size()] == u'-'))
            return true;
    }
    return false;
}

const CountryNameTable *chooseTable(QStringView localeTag)
{
    const QString language = CountryNames::languageOf(localeTag);
    if (language == u"zh")
        return CountryNameTable::instance(wantsSimplifiedChinese(localeTag) ? QStringLiteral("zh_SG")
                                                                            : QStringLiteral("zh"));
    // Every variant but zh_SG is named by its language code; languageOf
    // never gives "zh_sg".
    if (const CountryNameTable *table = CountryNameTable::instance(language))
        return table;
    return CountryNameTable::instance(QStringLiteral("en"));
}

// Callers name many zones in a row with the same tag (a sort compares them
// all): the choice for the last tag is kept.
const CountryNameTable *tableForTag(QStringView localeTag)
{
    // Kept per thread, so no lock is needed. The table pointer outlives the call, so a table from
    // CountryNameTable::instance() must stay in place once handed out.
    thread_local QString lastTag;
    thread_local const CountryNameTable *lastTable = nullptr;
    if (!lastTable || localeTag != lastTag) {
        lastTable = chooseTable(localeTag);
        lastTag = localeTag.toString();
    }
    return lastTable;
}

// The entry of an upper-case code, as normalizeCode gives it.
const RegionName *entryOf(const CountryNameTable *table, const QString &code)
{
    const auto it = table->regions().constFind(code);
    // The pointer leads into the table's own container, so it is good only while the table exists
    // unchanged.
    return it == table->regions().cend() ? nullptr : &*it;
}

const CountryNameTable *englishTable()
{
    return CountryNameTable::instance(QStringLiteral("en"));
}

} // namespace

CountryNames::CountryNames(AppLocalizations *localizations)
    : m_localizations(localizations)
{
    // Sets the starting tag; from then on the signal keeps it current.
    followLanguage();
    connect(m_localizations, &AppLocalizations::languageChanged, this, &CountryNames::followLanguage);
}

CountryNames *CountryNames::instance()
{
    static CountryNames *const names = [] {
        auto *n = new CountryNames(AppLocalizations::instance());
        QQmlEngine::setObjectOwnership(n, QQmlEngine::CppOwnership);
        return n;
    }();
    return names;
}

CountryNames *CountryNames::create(QQmlEngine *, QJSEngine *)
{
    return instance();
}

void CountryNames::followLanguage()
{
    QString tag = m_localizations->localeName();
    tag.replace(u'_', u'-');
    // Compared after the separator is replaced, as m_localeTag holds the hyphen form; an unchanged
    // tag sends no signal.
    if (tag == m_localeTag)
        return;
    m_localeTag = tag;
    emit localeTagChanged();
}

QString CountryNames::normalizeCode(QStringView text)
{
    // Names are looked up in upper case. Text that is neither UK nor a listed name comes back
    // trimmed and in upper case, so the result need not be a real code.
    const QString upper = text.trimmed().toString().toUpper();
    if (upper == u"UK")
        return QStringLiteral("GB");
    const auto &names = nameToCode();
    if (const auto it = names.constFind(upper); it != names.cend())
        return *it;
    return upper;
}

QString CountryNames::flagEmoji(QStringView text)
{
    const QString code = normalizeCode(text);
    // Only the shape is tested, not isKnownCode(): any two ASCII capitals give a pair of
    // indicators.
    if (!isTwoAsciiCapitals(code))
        return QString::fromUcs4(kWhiteFlag, std::size(kWhiteFlag));
    // For DE, 0x44 and 0x45 become 0x1F1E9 and 0x1F1EA, a pair that fonts draw as one flag.
    const char32_t indicators[] = {char32_t(code[0].unicode()) + kRegionalIndicatorOffset,
                                   char32_t(code[1].unicode()) + kRegionalIndicatorOffset};
    return QString::fromUcs4(indicators, std::size(indicators));
}

QString CountryNames::languageOf(QStringView localeTag)
{
    const QString tag = localeTag.trimmed().toString().replace(u'_', u'-').toLower();
    // pt-BR gives pt, and a tag without a separator is returned whole.
    return tag.section(u'-', 0, 0);
}

bool CountryNames::isKnownCode(QStringView code)
{
    // Case is not folded here, so pass a code that went through normalizeCode().
    return code.size() == 2 && isoCodes().contains(code.toString());
}

QString CountryNames::localizedName(const QString &text, QStringView localeTag)
{
    const QString code = normalizeCode(text);
    // The text goes back as it was given, not in its upper-case form.
    if (!isKnownCode(code))
        return text;
    const CountryNameTable *table = tableForTag(localeTag);
    const RegionName *entry = entryOf(table, code);

    if (code == u"HK" || code == u"MO") {
        // The chosen table's short name when it has one, else English's; an
        // empty one means "use the full name".
        std::optional<QString> shortName = entry ? entry->shortName : std::nullopt;
        // An empty short name counts as set, so the English one does not replace it.
        if (!shortName) {
            if (const RegionName *english = entryOf(englishTable(), code))
                shortName = english->shortName;
        }
        if (shortName && !shortName->isEmpty())
            return *shortName;
    }

    if (!entry)
        entry = entryOf(englishTable(), code);
    return entry ? entry->name : text;
}

QString CountryNames::flag(const QString &text) const
{
    return flagEmoji(text);
}

QString CountryNames::name(const QString &text, const QString &localeTag) const
{
    // An empty tag means the app's current language. Both views point at strings that live until
    // the call ends.
    return localizedName(text, localeTag.isEmpty() ? QStringView(m_localeTag) : QStringView(localeTag));
}

QString CountryNames::code(const QString &text) const
{
    return normalizeCode(text);
}

#include "moc_countrynames.cpp"
