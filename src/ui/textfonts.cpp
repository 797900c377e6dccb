/*
 * Builds the application font's family list for a language variant and sets it on the application.
 * followLanguage() is the entry point: it runs apply() at once and again on each language change.
 * apply() takes the installed Noto families from familiesFor() and appends the families the font
 * had at first, as the last fallback.
 */
#include "textfonts.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>

#include <utility>

#include "applocalizations.h"

namespace {

// The family of a variant's own script where the script needs shaping
// tables Noto Sans does not have.
QString scriptFamily(const QString &variantName)
{
    static const QHash<QString, QString> families{
        {QStringLiteral("hi"), QStringLiteral("Noto Sans Devanagari")},
        {QStringLiteral("bn"), QStringLiteral("Noto Sans Bengali")},
        {QStringLiteral("ta"), QStringLiteral("Noto Sans Tamil")},
        {QStringLiteral("te"), QStringLiteral("Noto Sans Telugu")},
        {QStringLiteral("th"), QStringLiteral("Noto Sans Thai")},
        {QStringLiteral("km"), QStringLiteral("Noto Sans Khmer")},
        {QStringLiteral("my"), QStringLiteral("Noto Sans Myanmar")},
        {QStringLiteral("ar"), QStringLiteral("Noto Sans Arabic")},
        {QStringLiteral("fa"), QStringLiteral("Noto Sans Arabic")},
        {QStringLiteral("ur"), QStringLiteral("Noto Sans Arabic")},
    };
    // A variant without an entry gives an empty string, which familiesFor() skips.
    return families.value(variantName);
}

} // namespace

QString TextFonts::hanFamily(const QString &variantName)
{
    // Names are compared whole: zh_SG stands for Simplified and plain zh for Traditional, and
    // another spelling gets no Han family.
    if (variantName == QLatin1String("zh_SG"))
        return QStringLiteral("Noto Sans CJK SC");
    if (variantName == QLatin1String("zh"))
        return QStringLiteral("Noto Sans CJK TC");
    if (variantName == QLatin1String("ja"))
        return QStringLiteral("Noto Sans CJK JP");
    if (variantName == QLatin1String("ko"))
        return QStringLiteral("Noto Sans CJK KR");
    return {};
}

QStringList TextFonts::familiesFor(const QString &variantName, const QStringList &installed)
{
    QStringList families;
    // The order is the priority. For "ar" the Arabic family occurs twice, and the duplicate check
    // keeps the first: Noto Sans Arabic, then Noto Sans, if both are installed.
    for (const QString &family : {hanFamily(variantName), scriptFamily(variantName), QStringLiteral("Noto Sans"),
                                  QStringLiteral("Noto Sans Arabic")}) {
        if (!family.isEmpty() && installed.contains(family) && !families.contains(family))
            families.append(family);
    }
    return families;
}

void TextFonts::apply(const QString &variantName)
{
    // The font calls below need a QGuiApplication; with a plain QCoreApplication, or none yet,
    // nothing is done.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    // Read once, before setFont() first changes the font. Read on every call it would include the
    // families of earlier variants, and they would pile up with each language switch.
    static QStringList systemFamilies = QGuiApplication::font().families();
    QStringList families = familiesFor(variantName, QFontDatabase::families());
    for (const QString &f : std::as_const(systemFamilies)) {
        if (!families.contains(f))
            families.append(f);
    }
    QFont font = QGuiApplication::font();
    // Setting an equal list again would only make the application handle a needless font change.
    if (font.families() == families)
        return;
    font.setFamilies(families);
    QGuiApplication::setFont(font);
}

void TextFonts::followLanguage()
{
    AppLocalizations *l10n = AppLocalizations::instance();
    apply(l10n->localeName());
    static bool connected = false;
    // exchange() returns the old value, so only the first call connects; later calls just apply
    // the font again.
    if (!std::exchange(connected, true))
        QObject::connect(l10n, &AppLocalizations::languageChanged, l10n, [l10n] { apply(l10n->localeName()); });
}
