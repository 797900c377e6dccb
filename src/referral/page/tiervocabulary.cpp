/*
 * Turns tiers, icon keys, distances and level indexes into translated text, glyphs and colours.
 * The functions keep no state. Wording is fetched from AppLocalizations on each call, so text a
 * caller has stored needs fetching again after a language change. Input outside the known values
 * gets a fallback instead of an error.
 */
#include "tiervocabulary.h"

#include "applocalizations.h"

#include <algorithm>

namespace TierVocabulary {

namespace {

constexpr IconGlyph glyphOf(char32_t codePoint, IconGlyph::Style style = IconGlyph::Style::solid)
{
    IconGlyph g;
    g.codePoint = codePoint;
    g.style = style;
    return g;
}

} // namespace

int styleIndexOfTier(qint64 tier)
{
    // Clamps in 64 bits before narrowing, so a huge tier cannot wrap into a wrong index. Tiers 0
    // and 1 both give 0, and tier 9 gives 4.
    return static_cast<int>(std::clamp<qint64>(tier - 1, 0, qint64(kTierStyles.size()) - 1));
}

QString tierLabel(const QString &name)
{
    const AppLocalizations *l10n = AppLocalizations::instance();
    if (name == u"Bronze")
        return l10n->bronze();
    if (name == u"Silver")
        return l10n->silver();
    if (name == u"Gold")
        return l10n->gold();
    if (name == u"Platinum")
        return l10n->platinum();
    if (name == u"Diamond")
        return l10n->diamond();
    return name;
}

IconGlyph tierIcon(const QString &iconKey)
{
    if (iconKey == u"workspace_premium")
        return glyphOf(0xF559); // award
    if (iconKey == u"military_tech")
        return glyphOf(0xF5A2); // medal
    if (iconKey == u"emoji_events")
        return glyphOf(0xF091); // trophy
    if (iconKey == u"stars")
        return glyphOf(0xF005); // star
    if (iconKey == u"diamond")
        return glyphOf(0xF3A5); // gem
    return glyphOf(0xF5A2);
}

QColor distanceColor(qint64 distance)
{
    // The range check comes before the unsigned cast. Distance 1 reads entry 0 and 5 reads entry
    // 4, while 0 and 6 take the grey.
    if (distance >= 1 && distance <= qint64(kDistancePalette.size()))
        return QColor::fromRgba(kDistancePalette[size_t(distance - 1)]);
    return QColor::fromRgba(kBeyondPalette);
}

QString levelName(int levelIndex)
{
    const AppLocalizations *l10n = AppLocalizations::instance();
    switch (levelIndex) {
    case 0:
        return l10n->directReferral();
    case 1:
        return l10n->secondaryReferral();
    case 2:
        return l10n->tertiaryReferral();
    case 3:
        return l10n->quaternaryReferral();
    case 4:
        return l10n->quinaryReferral();
    default:
        // Index 5 gives the direct referral text with " L6" appended. A negative index lands here
        // too, so -1 gives " L0".
        return l10n->directReferral() + QStringLiteral(" L") + QString::number(levelIndex + 1);
    }
}

IconGlyph levelIcon(int levelIndex)
{
    switch (levelIndex) {
    case 0:
        return glyphOf(0xF007, IconGlyph::Style::regular);
    case 1:
        return glyphOf(0xF500);
    case 2:
        return glyphOf(0xE533);
    case 3:
        return glyphOf(0xF2B5, IconGlyph::Style::regular);
    default:
        return glyphOf(0xF57D);
    }
}

} // namespace TierVocabulary
