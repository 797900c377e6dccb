#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QQuickItem;

// The fonts the first screen laid out, kept from one start to the next in a
// small cache file. Every font of a new size or weight costs the UI thread
// a fontconfig match against all the system's fonts (most of a millisecond
// each); the next start makes these while it waits for the credential store,
// so the first screen finds them made.
class StartupFonts
{
public:
    // The most fonts kept; a first screen uses about twenty.
    static constexpr int kMaxFonts = 48;

    // `file`: where the list lives; empty: "startup-fonts" in the user's
    // cache folder for the program.
    explicit StartupFonts(QString file = {});

    QString file() const { return m_file; }

    // The kept list: one font per line (its QFont description, then each
    // family it falls back on after a tab), at most kMaxFonts of them,
    // lines that are not a font description left out.
    QStringList load() const;
    // Replaces the kept list (at most kMaxFonts). The file is a cache,
    // written on the UI thread: it is not synced to the disk, and a write cut
    // short leaves lines that load() passes over.
    bool save(const QStringList &fonts) const;

    // The distinct fonts of the visible text under `root` (texts, text
    // fields, text areas), in the order the tree lists them.
    static QStringList collect(const QQuickItem *root);
    // `first` followed by those of `later` that it does not hold, at most
    // kMaxFonts.
    static QStringList merged(QStringList first, const QStringList &later);

    // The font a line of the list describes, equal to the text's font it
    // was collected from; nothing for a line that is not one.
    static std::optional<QFont> fontOf(const QString &line);

    // One step of readying `fonts`, small enough for a turn of the event
    // loop: first each call makes the engine of the next font, then each
    // lays out the next piece of a line of common letters in a text font
    // (readying its shaping and those glyphs' metrics); false once all is
    // done. The fonts stay referenced until release(), so their engines are
    // still in the font cache when the first view lays out its text.
    bool makeNext(const QStringList &fonts);
    int made() const { return int(m_made.size()); }
    // How many of the made fonts the second step has gone through.
    int readied() const;
    void release()
    {
        m_made.clear();
        m_sampled = 0;
    }

private:
    QString m_file;
    // Per font of the list, the font whose engine was made (none for a line
    // that is not a font this system has).
    QList<std::optional<QFont>> m_made;
    qsizetype m_sampled = 0; // steps of the second kind taken
};
