#pragma once

#include "appicons.h"

#include <QColor>
#include <QString>

#include <array>

// The referral programme's words and colours, shared by every referral view:
// the five tier styles, the tier names and icons, the level names and icons,
// and the colour that marks each distance (1 = invited directly).
namespace TierVocabulary {

struct TierStyle
{
    const char *name;
    const char *iconKey;
    QRgb color;
};

inline constexpr std::array<TierStyle, 5> kTierStyles{{
    {"Bronze", "workspace_premium", 0xFF8B6914},
    {"Silver", "military_tech", 0xFF607D8B},
    {"Gold", "emoji_events", 0xFFD4AF37},
    {"Platinum", "stars", 0xFF9C27B0},
    {"Diamond", "diamond", 0xFF00BCD4},
}};
inline constexpr std::array<QRgb, 5> kDistancePalette{0xFF075A4C, 0xFF13795B, 0xFF159E9A, 0xFF3BBFB2, 0xFF79D7CC};
inline constexpr QRgb kBeyondPalette = 0xFF9E9E9E;

// The style row of a 1-based tier: clamp(tier - 1, 0, 4).
int styleIndexOfTier(qint64 tier);
// The catalogue's name of one of the five tiers; any other name unchanged.
QString tierLabel(const QString &name);
// The icon of a style's key; any other key gives the medal. The bundled icon
// font has no glyphs of those names: its award, medal, trophy, star and gem
// stand in for them.
IconGlyph tierIcon(const QString &iconKey);
// The palette colour of a distance (grey below 1 and above 5).
QColor distanceColor(qint64 distance);
// Level index 0 is distance 1. From index 5 on: "Direct Referral L<n+1>".
QString levelName(int levelIndex);
IconGlyph levelIcon(int levelIndex);

} // namespace TierVocabulary
