#pragma once

#include <QString>
#include <QStringList>

// The text families the application's font names first, chosen by the
// language variant in use. fontconfig's own fallback draws a Han character
// in Japanese forms whatever the language (a Chinese look-up finds Noto Sans
// CJK JP first), and a script the first family lacks makes the text engine
// log "OpenType support missing" for every run of it: so each variant names
// the family of its own script first, Chinese its Simplified or Traditional
// family, then Noto Sans and Noto Sans Arabic, which shape every other
// script of the catalogue (Urdu's joining included).
class TextFonts
{
public:
    // The families for a variant, best first, those not installed left out.
    static QStringList familiesFor(const QString &variantName, const QStringList &installed);
    // The Noto CJK family drawing Han in the variant's forms (SC for
    // Simplified Chinese, TC for Traditional, JP, KR); empty for the other
    // variants.
    static QString hanFamily(const QString &variantName);
    // Names the variant's families first in the application font.
    static void apply(const QString &variantName);
    // apply() for the variant in use, and again on every language switch.
    static void followLanguage();
};
