/*
 * Picks the plural form of a message for a count, using ICU's cardinal rules for the variant's
 * language. The forms a message has for exactly 0, 1 and 2 come first; after them the language's
 * category decides, and a category the message lacks falls back to "other". Rule sets are cached
 * behind a mutex and never removed, so the pointers stay usable after the lock is released.
 */
#include "plural.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <QHash>
#include <QLoggingCategory>
#include <QMutex>

#include <memory>

#include "logcategories.h"

namespace l10n {
namespace {

// One rule set per variant, created on first use and kept for the run.
const icu::PluralRules *rulesFor(const QString &variantName)
{
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<icu::PluralRules>> cache;
    QMutexLocker lock(&mutex);
    if (const auto it = cache.constFind(variantName); it != cache.cend())
        return it->get();
    UErrorCode status = U_ZERO_ERROR;
    std::shared_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(
        icu::Locale(variantName.toLatin1().constData()), UPLURAL_TYPE_CARDINAL, status));
    if (U_FAILURE(status)) {
        qCWarning(lcL10n) << "No plural rules for" << variantName << u_errorName(status);
        rules.reset();
    }
    // A failure is cached as null, so it is logged once per variant and its counts get "other".
    cache.insert(variantName, rules);
    return rules.get();
}

} // namespace

QStringView pluralFormName(PluralForm form)
{
    // Indexed by the enum's value, so the order must follow PluralForm.
    static constexpr QStringView names[] = {u"zero", u"one", u"two", u"few", u"many", u"other"};
    return names[static_cast<int>(form)];
}

std::optional<PluralForm> pluralFormFromName(QStringView name)
{
    for (int i = 0; i < kPluralFormCount; ++i) {
        if (pluralFormName(PluralForm(i)) == name)
            return PluralForm(i);
    }
    return std::nullopt;
}

PluralForm pluralCategory(const QString &variantName, qint64 n)
{
    const icu::PluralRules *rules = rulesFor(variantName);
    if (!rules)
        return PluralForm::Other;
    // Counts beyond 32 bits go through the double overload, which is exact up to 2^53.
    const icu::UnicodeString keyword = (n >= INT32_MIN && n <= INT32_MAX)
        ? rules->select(static_cast<int32_t>(n))
        : rules->select(static_cast<double>(n));
    std::string name;
    keyword.toUTF8String(name);
    return pluralFormFromName(QString::fromStdString(name)).value_or(PluralForm::Other);
}

PluralForm selectPluralForm(const QString &variantName, const Message &message, qint64 n)
{
    auto formOrOther = [&](PluralForm f) { return message.hasForm(f) ? f : PluralForm::Other; };
    if (n < 0)
        return PluralForm::Other;
    // Holds whatever the language's own category is: English puts 0 in "other", yet a "zero" form
    // is used when present.
    if (n == 0 && message.hasForm(PluralForm::Zero))
        return PluralForm::Zero;
    if (n == 1 && message.hasForm(PluralForm::One))
        return PluralForm::One;
    if (n == 2 && message.hasForm(PluralForm::Two))
        return PluralForm::Two;
    const PluralForm category = pluralCategory(variantName, n);
    // Arabic puts 2 in "two"; a message without that form tries "few" before "other".
    if (category == PluralForm::Two && !message.hasForm(PluralForm::Two))
        return formOrOther(PluralForm::Few);
    return formOrOther(category);
}

} // namespace l10n
