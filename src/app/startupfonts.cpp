#include "startupfonts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QQuickItem>
#include <QStandardPaths>

#include <algorithm>

namespace {

// A font description as QFont::toString() writes it is a short line; a line
// far longer than that is not one.
constexpr qsizetype kMaxLineLength = 512;

QString defaultFile()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("startup-fonts"));
}

// Text on a screen is a few dozen pixels high at most; a font far larger is
// not one a screen laid out.
constexpr int kMaxPixelSize = 512;

// A text's font names the families it falls back on after its own (the
// app's language fonts give every theme font several): they follow the
// description, a tab before each, since the font cache tells fonts apart by
// the whole list.
constexpr qsizetype kMaxFamilies = 8;

bool readFont(const QString &line, QFont *font)
{
    if (line.size() > kMaxLineLength)
        return false;
    const QStringList parts = line.split(u'\t');
    const QString &description = parts.constFirst();
    // QFont::toString() writes the family and at least nine more fields.
    if (parts.size() > kMaxFamilies || description.count(u',') < 9 || !font->fromString(description)
        || font->family().isEmpty())
        return false;
    if (parts.size() > 1) {
        QStringList families{font->family()};
        for (const QString &family : parts.mid(1)) {
            if (family.trimmed().isEmpty())
                return false;
            families.append(family);
        }
        font->setFamilies(families);
    }
    const int pixels = font->pixelSize() > 0 ? font->pixelSize() : qRound(font->pointSizeF() * 96 / 72);
    return pixels > 0 && pixels <= kMaxPixelSize;
}

// The line readFont() reads back; empty for a font no line can hold.
QString describe(const QFont &font)
{
    QString line = font.toString();
    const QStringList families = font.families();
    for (const QString &family : families.mid(1))
        line += u'\t' + family;
    const bool oneLine = !line.contains(u'\n') && !line.contains(u'\r');
    const auto unwritable = [](const QString &family) {
        return family.contains(u'\t') || family.trimmed().isEmpty();
    };
    const bool fieldsKept =
        families.size() <= kMaxFamilies && std::none_of(families.begin(), families.end(), unwritable);
    return oneLine && fieldsKept && line.size() <= kMaxLineLength ? line : QString();
}

void collectUnder(const QQuickItem *item, QStringList *fonts)
{
    if (!item->isVisible())
        return;
    // Text, TextInput and TextEdit (and so every control's text) have a
    // font; other items with a "font" property lay out no text themselves.
    if (item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) {
        const QVariant value = item->property("font");
        if (value.metaType() == QMetaType::fromType<QFont>()) {
            const QString description = describe(value.value<QFont>());
            if (!description.isEmpty() && !fonts->contains(description))
                fonts->append(description);
        }
    }
    for (const QQuickItem *child : item->childItems())
        collectUnder(child, fonts);
}

// Common letters, laid out ahead in each text font a piece per step.
constexpr qsizetype kPieces = 5;

const QString &commonLetters(qsizetype piece)
{
    static const QString pieces[kPieces] = {
        QStringLiteral("The quick brown fox "), QStringLiteral("jumps over the lazy dog."),
        QStringLiteral("THE QUICK BROWN FOX "), QStringLiteral("JUMPS OVER THE LAZY DOG!"),
        QStringLiteral("0123456789 @#%&*()-+/:;,?'\""),
    };
    return pieces[piece];
}

} // namespace

StartupFonts::StartupFonts(QString file)
    : m_file(file.isEmpty() ? defaultFile() : std::move(file))
{
}

QStringList StartupFonts::load() const
{
    QStringList fonts;
    QFile in(m_file);
    if (m_file.isEmpty() || !in.open(QIODevice::ReadOnly | QIODevice::Text))
        return fonts;
    // A list of kMaxFonts short lines; whatever lies beyond is not ours.
    const QByteArray data = in.read(kMaxFonts * (kMaxLineLength + 1));
    for (const QByteArray &raw : data.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        QFont font;
        if (readFont(line, &font) && !fonts.contains(line))
            fonts.append(line);
        if (fonts.size() == kMaxFonts)
            break;
    }
    return fonts;
}

bool StartupFonts::save(const QStringList &fonts) const
{
    if (m_file.isEmpty() || !QDir().mkpath(QFileInfo(m_file).absolutePath()))
        return false;
    QByteArray text;
    for (const QString &font : fonts.mid(0, kMaxFonts)) {
        if (!font.contains(u'\n'))
            text += font.toUtf8() + '\n';
    }
    QFile out(m_file);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(text) == text.size();
}

QStringList StartupFonts::collect(const QQuickItem *root)
{
    QStringList fonts;
    if (root)
        collectUnder(root, &fonts);
    return fonts;
}

QStringList StartupFonts::merged(QStringList first, const QStringList &later)
{
    for (const QString &font : later) {
        if (!first.contains(font))
            first.append(font);
    }
    return first.mid(0, kMaxFonts);
}

int StartupFonts::readied() const
{
    return int(m_sampled / kPieces);
}

std::optional<QFont> StartupFonts::fontOf(const QString &line)
{
    QFont font;
    if (!readFont(line, &font))
        return std::nullopt;
    return font;
}

bool StartupFonts::makeNext(const QStringList &fonts)
{
    const qsizetype count = fonts.size();
    if (m_made.size() < count) {
        const std::optional<QFont> font = fontOf(fonts.at(m_made.size()));
        // A family the system no longer has would send fontconfig through
        // every font for a substitute: those are left to the screen that asks.
        const bool usable = font && QFontDatabase::hasFamily(font->family());
        // Measuring makes the engine, the way a text's layout would.
        if (usable)
            QFontMetricsF(*font).height();
        m_made.append(usable ? font : std::nullopt);
        return true;
    }
    // Every engine is made: what time is left lays out common letters in
    // each text font, which readies its shaping and the metrics of those
    // glyphs. A piece at a time: the credential store's answers need the
    // UI thread too, and wait for the step under way. An icon font has none
    // of these letters: laying them out would go looking for another font.
    while (m_sampled < count * kPieces) {
        const qsizetype at = m_sampled / kPieces;
        const qsizetype piece = m_sampled++ % kPieces;
        if (!m_made.at(at))
            continue;
        const QFontMetricsF metrics(*m_made.at(at));
        if (!metrics.inFont(u'a')) {
            m_sampled = (at + 1) * kPieces;
            continue;
        }
        metrics.horizontalAdvance(commonLetters(piece));
        break;
    }
    return m_sampled < count * kPieces;
}
