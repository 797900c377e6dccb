#pragma once

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QStringView>

// Locale tags as the catalogue sees them, and the choice of a language
// variant. Tags are parsed here rather than through QLocale or ICU: both
// canonicalise in ways the catalogue must not follow (QLocale("tl") becomes
// Filipino, QLocale("jw") the C locale, and both add likely subtags).
namespace l10n {

struct LocaleTag
{
    QString language; // lower case, deprecated codes replaced ("in" -> "id")
    QString script;   // title case ("Hans"), or empty
    QString country;  // upper case or three digits, deprecated codes replaced, or empty

    bool isEmpty() const { return language.isEmpty(); }
    // language, script and country joined by "_", empty parts left out ("zh_Hant_TW").
    QString toString() const;
    bool operator==(const LocaleTag &) const = default;
};

// Reads "zh-Hant-TW", "pt_BR", "en_US.UTF-8", "sr@latin" and the like. Case is
// normalised, deprecated language and country codes are replaced, variants
// and extensions are dropped. An unreadable tag gives an empty LocaleTag.
LocaleTag parseLocaleTag(QStringView tag);

// The 27 variant names in the order of the language list ("en" first, the
// fallback; "zh" is Traditional, "zh_SG" Simplified Chinese).
const QStringList &variantNames();
// The language codes a variant exists for ("ar" ... "zh"), 26 of them.
const QStringList &supportedLanguageCodes();
// How a variant names itself in the language list ("Deutsch", "简体中文(新加坡)");
// empty for a name that is not a variant.
QString nativeLanguageName(const QString &variantName);
// Arabic, Persian and Urdu are written right to left.
bool isRightToLeft(const QString &variantName);
// Whether the variant's script has capital letters (Latin, Cyrillic, Greek):
// only those take letter spacing; it pulls the letters of other scripts apart.
bool hasCapitals(const QString &variantName);

// Whether a catalogue exists for the tag: its language alone decides.
bool isSupported(const LocaleTag &tag);

struct VariantLookup
{
    QString variant; // one of variantNames(), empty on failure
    QString error;   // why there is none
    bool ok() const { return !variant.isEmpty(); }
};

// The variant for a locale that resolution already settled on: zh with the
// country SG is Simplified Chinese, otherwise the language alone decides (so
// zh_CN handed over directly is Traditional). Fails for other languages.
VariantLookup lookupVariant(const LocaleTag &tag);

// The supported locale for the user's preferred locales, best first: a
// first choice of Chinese goes to zh_SG for the script Hans or the countries
// CN, SG and MY and to plain zh otherwise; anything else goes through the
// usual matching over the supported locales (exact, language and script,
// language and country, language, country alone), English when nothing
// matches.
LocaleTag resolveLocale(const QList<LocaleTag> &preferred);

// resolveLocale followed by lookupVariant, on tag texts.
QString resolveVariant(const QStringList &preferredTags);

// The system's preferred languages as the system states them, best first,
// for resolveVariant. Not QLocale::uiLanguages(): that adds Qt's own
// readings of each entry, and Qt reads "tl" as Filipino, so a Tagalog
// system would get the Filipino texts. Linux and other Unix systems: see
// preferredLanguagesFromEnvironment; Windows: the user's preferred UI
// languages; macOS: the preferred languages of the user's settings.
QStringList systemPreferredLanguages();

// The preferred languages that the environment gives, as gettext reads it:
// the messages locale is the first set of LC_ALL, LC_MESSAGES and LANG;
// unless it is C or POSIX, a set LANGUAGE ("de_AT:de:en") lists the
// languages, otherwise the messages locale alone is the one. Entries are
// kept as written ("tl_PH.UTF-8").
QStringList preferredLanguagesFromEnvironment(const QProcessEnvironment &environment);

} // namespace l10n
