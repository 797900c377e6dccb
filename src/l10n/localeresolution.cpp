/*
 * Decides which language variant of the catalogue a user gets. The system's preferred languages
 * come in as texts, are parsed into language, script and country, matched against the supported
 * locales, and the winner is turned into a variant name. One constant table of variants feeds the
 * matching, the name lists and the native names, so a new variant starts there. Its order matters:
 * the first entry is the fallback, and for a language with several variants the first one takes
 * the language-only matches. The lists and maps derived from it are either built once or local to
 * a call, so no mutable state is shared.
 */
#include "localeresolution.h"

#include <QHash>
#include <QLocale>

#if defined(Q_OS_WIN)
#include <qt_windows.h>

#include <cwchar>
#include <string>
#elif defined(Q_OS_DARWIN)
#include <CoreFoundation/CoreFoundation.h>
#endif

#include <algorithm>
#include <optional>

namespace l10n {
namespace {

// A row of the variant table. The name, language and country are read as Latin-1 and must stay
// ASCII; the native name is read as UTF-8. lookupVariant() returns a bare language code as the
// variant name, so each language needs a row whose name equals its code, as "zh" has beside
// "zh_SG".
struct Variant
{
    const char *name;
    const char *language;
    const char *country;
    const char *nativeName;
};

// The language list, in its order.
constexpr Variant kVariants[] = {
    {"en", "en", "", "English"},
    {"fil", "fil", "", "Filipino"},
    {"fr", "fr", "", "Français"},
    {"de", "de", "", "Deutsch"},
    {"id", "id", "", "Bahasa Indonesia"},
    {"it", "it", "", "Italiano"},
    {"jv", "jv", "", "Basa Jawa"},
    {"ms", "ms", "", "Bahasa Melayu"},
    {"pt", "pt", "", "Português"},
    {"es", "es", "", "Español"},
    {"tr", "tr", "", "Türkçe"},
    {"vi", "vi", "", "Tiếng Việt"},
    {"zh", "zh", "", "繁體中文"},
    {"zh_SG", "zh", "SG", "简体中文(新加坡)"},
    {"bn", "bn", "", "বাংলা"},
    {"my", "my", "", "မြန်မာ"},
    {"km", "km", "", "ភាសាខ្មែរ"},
    {"hi", "hi", "", "हिन्दी"},
    {"ja", "ja", "", "日本語"},
    {"ko", "ko", "", "한국어"},
    {"ru", "ru", "", "Русский"},
    {"ta", "ta", "", "தமிழ்"},
    {"te", "te", "", "తెలుగు"},
    {"th", "th", "", "ไทย"},
    {"ar", "ar", "", "العربية"},
    {"fa", "fa", "", "فارسی"},
    {"ur", "ur", "", "اردو"},
};

// Deprecated ISO 639 codes and their successors. Only "in" and "jw" lead to
// a supported language; the others keep Hebrew, Yiddish, Romanian and the
// rest from being read as something they are not.
const QHash<QString, QString> &deprecatedLanguages()
{
    static const QHash<QString, QString> map = {
        {QStringLiteral("in"), QStringLiteral("id")},   {QStringLiteral("iw"), QStringLiteral("he")},
        {QStringLiteral("ji"), QStringLiteral("yi")},   {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")},   {QStringLiteral("drh"), QStringLiteral("khk")},
        {QStringLiteral("drw"), QStringLiteral("prs")}, {QStringLiteral("tnf"), QStringLiteral("prs")},
        {QStringLiteral("kzj"), QStringLiteral("dtp")}, {QStringLiteral("ktr"), QStringLiteral("dtp")},
        {QStringLiteral("tdu"), QStringLiteral("dtp")}, {QStringLiteral("myt"), QStringLiteral("mry")},
        {QStringLiteral("mst"), QStringLiteral("mry")}, {QStringLiteral("sca"), QStringLiteral("hle")},
        {QStringLiteral("xia"), QStringLiteral("acn")}, {QStringLiteral("koj"), QStringLiteral("kwv")},
    };
    return map;
}

// Withdrawn country codes and their successors, keyed in upper case: parseLocaleTag() has to
// convert the case before it looks here.
const QHash<QString, QString> &deprecatedCountries()
{
    static const QHash<QString, QString> map = {
        {QStringLiteral("BU"), QStringLiteral("MM")}, {QStringLiteral("DD"), QStringLiteral("DE")},
        {QStringLiteral("FX"), QStringLiteral("FR")}, {QStringLiteral("TP"), QStringLiteral("TL")},
        {QStringLiteral("YD"), QStringLiteral("YE")}, {QStringLiteral("ZR"), QStringLiteral("CD")},
    };
    return map;
}

// ASCII letters only, so letters of other scripts do not pass as part of a tag. The check for
// empty text is needed because all_of is true for an empty range.
bool isAlpha(QStringView s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    });
}

bool isDigits(QStringView s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The script is empty for every variant, so "zh_SG" becomes the tag zh, no script, SG.
LocaleTag supportedTag(const Variant &v)
{
    return {QString::fromLatin1(v.language), QString(), QString::fromLatin1(v.country)};
}

// A first choice of Chinese is one of the two Chinese variants, without
// matching: Simplified for the script Hans or the countries CN, SG and MY.
LocaleTag chineseVariant(const LocaleTag &tag)
{
    // Either sign is enough: "zh-Hans-TW" is Simplified by its script and "zh-Hant-SG" by its
    // country. Countries are compared exactly, which relies on the upper case that
    // parseLocaleTag() produces.
    const bool simplified = tag.script.compare(QLatin1String("hans"), Qt::CaseInsensitive) == 0
        || tag.country == QLatin1String("CN") || tag.country == QLatin1String("SG")
        || tag.country == QLatin1String("MY");
    return {QStringLiteral("zh"), QString(), simplified ? QStringLiteral("SG") : QString()};
}

// Empty parts keep their separators, so zh with the country SG gives "zh__SG" and a country cannot
// be mistaken for a script.
QString key3(const QString &a, const QString &b, const QString &c)
{
    return a + u'_' + b + u'_' + c;
}

} // namespace

QString LocaleTag::toString() const
{
    QString out = language;
    for (const QString &part : {script, country}) {
        if (!part.isEmpty())
            out += u'_' + part;
    }
    return out;
}

LocaleTag parseLocaleTag(QStringView tag)
{
    // POSIX forms: "en_US.UTF-8", "sr_RS@latin".
    if (const qsizetype cut = tag.indexOf(u'.'); cut >= 0)
        tag = tag.left(cut);
    if (const qsizetype cut = tag.indexOf(u'@'); cut >= 0)
        tag = tag.left(cut);
    // With a single separator left, "zh-Hant-TW" and "zh_Hant_TW" split into the same parts.
    const QString normalised = tag.trimmed().toString().replace(u'-', u'_');
    const QStringList parts = normalised.split(u'_');

    LocaleTag out;
    const QString language = parts.value(0).toLower();
    // Also turns away the empty text, which splits into one empty part, and "C.UTF-8", which has
    // been cut to the single letter "C".
    if (!isAlpha(language) || language.size() < 2 || language.size() > 8)
        return {};
    out.language = deprecatedLanguages().value(language, language);

    // The index moves on only past a script, so the country is looked for at 1 in "pt_BR" and at 2
    // in "zh_Hant_TW". Whatever follows the country is ignored.
    qsizetype i = 1;
    if (i < parts.size() && parts[i].size() == 4 && isAlpha(parts[i])) {
        out.script = parts[i].left(1).toUpper() + parts[i].mid(1).toLower();
        ++i;
    }
    if (i < parts.size()
        && ((parts[i].size() == 2 && isAlpha(parts[i])) || (parts[i].size() == 3 && isDigits(parts[i])))) {
        const QString country = parts[i].toUpper();
        out.country = deprecatedCountries().value(country, country);
    }
    return out;
}

const QStringList &variantNames()
{
    static const QStringList names = [] {
        QStringList out;
        for (const Variant &v : kVariants)
            out << QString::fromLatin1(v.name);
        return out;
    }();
    return names;
}

const QStringList &supportedLanguageCodes()
{
    static const QStringList codes = [] {
        QStringList out;
        for (const Variant &v : kVariants) {
            // Chinese has two rows but gets one code.
            if (!out.contains(QLatin1String(v.language)))
                out << QString::fromLatin1(v.language);
        }
        // Alphabetical, unlike variantNames(), which keeps the order of the language list.
        out.sort();
        return out;
    }();
    return codes;
}

QString nativeLanguageName(const QString &variantName)
{
    for (const Variant &v : kVariants) {
        if (variantName == QLatin1String(v.name))
            return QString::fromUtf8(v.nativeName);
    }
    return {};
}

bool isRightToLeft(const QString &variantName)
{
    return variantName == QLatin1String("ar") || variantName == QLatin1String("fa")
        || variantName == QLatin1String("ur");
}

bool hasCapitals(const QString &variantName)
{
    // QLocale falls back to the C locale for names it cannot read, so unknown names are answered
    // before it is asked.
    if (!variantNames().contains(variantName))
        return false;
    switch (QLocale(variantName).script()) {
    case QLocale::LatinScript:
    case QLocale::CyrillicScript:
    case QLocale::GreekScript:
        return true;
    default:
        return false;
    }
}

bool isSupported(const LocaleTag &tag)
{
    return supportedLanguageCodes().contains(tag.language);
}

VariantLookup lookupVariant(const LocaleTag &tag)
{
    // Has to come before the general test, which would accept this tag as well and return plain
    // "zh".
    if (tag.language == QLatin1String("zh") && tag.country == QLatin1String("SG"))
        return {QStringLiteral("zh_SG"), {}};
    if (isSupported(tag))
        return {tag.language, {}};
    return {{},
            QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". "
                           "This is likely a fault in the generated localizations; please report it "
                           "with a reproducible sample and the configuration the catalogue was "
                           "generated with.")
                .arg(tag.toString())};
}

// Walks the preferred locales once, from best to last. A close match returns immediately, a match
// by language alone is held back for one more locale, and a match by country alone counts only
// when no language matched at all.
LocaleTag resolveLocale(const QList<LocaleTag> &given)
{
    QList<LocaleTag> preferred;
    // Unreadable tags are dropped before anything is ranked, so for "C" followed by "zh-CN" the
    // Chinese rule still sees Chinese as the first choice.
    for (const LocaleTag &tag : given) {
        if (!tag.isEmpty())
            preferred << tag;
    }
    const LocaleTag fallback = supportedTag(kVariants[0]);
    if (preferred.isEmpty())
        return fallback;
    // Only the first choice gets the Chinese rule; a later Chinese locale is
    // matched like any other (zh-CN there matches plain zh by language).
    if (preferred.first().language == QLatin1String("zh"))
        return chineseVariant(preferred.first());

    // First supported locale wins for each way of matching.
    QHash<QString, LocaleTag> exact, languageAndScript, languageAndCountry, language, country;
    // The contains() checks keep the earliest row for each key. Plain "zh" precedes "zh_SG", so
    // Chinese matched by language alone is Traditional.
    for (const Variant &v : kVariants) {
        const LocaleTag s = supportedTag(v);
        exact.insert(key3(s.language, s.script, s.country), s);
        if (!languageAndScript.contains(s.language + u'_' + s.script))
            languageAndScript.insert(s.language + u'_' + s.script, s);
        if (!languageAndCountry.contains(s.language + u'_' + s.country))
            languageAndCountry.insert(s.language + u'_' + s.country, s);
        if (!language.contains(s.language))
            language.insert(s.language, s);
        if (!s.country.isEmpty() && !country.contains(s.country))
            country.insert(s.country, s);
    }

    std::optional<LocaleTag> languageMatch, countryMatch;
    for (qsizetype i = 0; i < preferred.size(); ++i) {
        const LocaleTag &user = preferred[i];
        if (const auto it = exact.constFind(key3(user.language, user.script, user.country)); it != exact.cend())
            return *it;
        // Without this guard an empty script would form a key such as "de_", which the supported
        // locales without a script also have, and a mere language match would return here as a
        // close one.
        if (!user.script.isEmpty()) {
            if (const auto it = languageAndScript.constFind(user.language + u'_' + user.script);
                it != languageAndScript.cend())
                return *it;
        }
        // Reached with a script when the exact key failed: "zh-Hans-SG" as a later choice misses
        // "zh_Hans_SG" but finds "zh_SG". An empty country is kept out for the same reason as an
        // empty script.
        if (!user.country.isEmpty()) {
            if (const auto it = languageAndCountry.constFind(user.language + u'_' + user.country);
                it != languageAndCountry.cend())
                return *it;
        }
        // A language-only match of a better-ranked locale beats anything the
        // later ones could only match by language.
        if (languageMatch)
            return *languageMatch;
        // A match found after the first locale waits for the next one, whose closer match would
        // win. For "nl", "de-AT", "fr" the German match is held, then "fr" matches exactly and is
        // returned; with "fr-CA" in the last place there is no close match and German is returned.
        if (const auto it = language.constFind(user.language); it != language.cend()) {
            languageMatch = *it;
            // The first locale's language is taken at once, unless the next
            // locale has the same language and may match it more closely.
            const bool nextSameLanguage = i + 1 < preferred.size() && preferred[i + 1].language == user.language;
            if (i == 0 && !nextSameLanguage)
                return *languageMatch;
        }
        // Keeps the best-ranked country match. "nl-SG" on its own ends up as zh_SG this way, since
        // SG is the only country in the table.
        if (!countryMatch && !user.country.isEmpty()) {
            if (const auto it = country.constFind(user.country); it != country.cend())
                countryMatch = *it;
        }
    }
    if (languageMatch)
        return *languageMatch;
    if (countryMatch)
        return *countryMatch;
    return fallback;
}

QString resolveVariant(const QStringList &preferredTags)
{
    QList<LocaleTag> tags;
    for (const QString &t : preferredTags)
        tags << parseLocaleTag(t);
    // resolveLocale() returns nothing but supported locales, so the lookup succeeds and its error
    // text can be ignored; an empty list gives "en".
    return lookupVariant(resolveLocale(tags)).variant;
}

QStringList preferredLanguagesFromEnvironment(const QProcessEnvironment &environment)
{
    QString messages;
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        messages = environment.value(QLatin1String(name));
        // A variable set to an empty text counts as unset. The first one with a value decides
        // alone: LC_ALL=C hides LANG=de_DE and the result is an empty list.
        if (!messages.isEmpty())
            break;
    }
    // An exact comparison: "C.UTF-8" goes on, so LANGUAGE still applies to it. Without LANGUAGE it
    // is returned as it stands, and parseLocaleTag() then finds no language in it.
    if (messages.isEmpty() || messages == QLatin1String("C") || messages == QLatin1String("POSIX"))
        return {};
    const QStringList listed = environment.value(QStringLiteral("LANGUAGE")).split(u':', Qt::SkipEmptyParts);
    return listed.isEmpty() ? QStringList{messages} : listed;
}

QStringList systemPreferredLanguages()
{
#if defined(Q_OS_WIN)
    ULONG count = 0;
    ULONG size = 0;
    // Called first without a buffer to learn the length, which is in wide characters and includes
    // the terminators, then again to fill it.
    if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) && size > 0) {
        std::wstring buffer(size, L'\0');
        if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, buffer.data(), &size)) {
            // "en-US\0de-DE\0\0"
            QStringList out;
            // Each step skips one name and its terminator; the empty string at the end of the list
            // stops the loop.
            for (const wchar_t *p = buffer.c_str(); *p; p += wcslen(p) + 1)
                out << QString::fromWCharArray(p);
            return out;
        }
    }
    return {};
#elif defined(Q_OS_DARWIN)
    QStringList out;
    if (const CFArrayRef languages = CFLocaleCopyPreferredLanguages()) {
        for (CFIndex i = 0; i < CFArrayGetCount(languages); ++i)
            out << QString::fromCFString(static_cast<CFStringRef>(CFArrayGetValueAtIndex(languages, i)));
        // The Copy function hands over ownership of the array, while its strings still belong to
        // it and are therefore converted before the release.
        CFRelease(languages);
    }
    return out;
#elif defined(Q_OS_UNIX) && !defined(Q_OS_ANDROID)
    return preferredLanguagesFromEnvironment(QProcessEnvironment::systemEnvironment());
#else
    // Qt's list starts with the system's first entry as it is.
    return QLocale::system().uiLanguages().mid(0, 1);
#endif
}

} // namespace l10n
