#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace l10n {

struct ValidationReport
{
    QStringList errors;  // anything wrong in what the files hold, each "<variant or file>: <what>"
    QStringList missing; // "variant: key" for each message a variant still lacks
    int messageCount = 0; // the messages declared
    // Nothing wrong and nothing lacking: a variant without a message would
    // show it in English.
    bool ok() const { return errors.isEmpty() && missing.isEmpty(); }

    // The errors that concern one variant: its own, and those of the
    // declarations (messages.json), which concern every variant.
    QStringList errorsOf(const QString &variant) const;
    // The keys a variant still lacks, in the order of the declarations.
    QStringList missingOf(const QString &variant) const;
};

// Checks the variant files against the message declarations (messages.json).
// The declarations themselves are checked first: a malformed rule is
// reported and left out, never thrown. Then, per variant: every key
// declared and written once; each message of its declared shape (text or
// plural forms); every parameter of a key shown in its text, none dropped,
// renamed or broken ("{count log entries"), none shown that the key leaves
// out; each plural form one of those the language gives (whatever the
// declaration says), using no parameter
// but {count}, and holding {count} wherever the language picks that form for
// more than one number (Russian "one" serves 1, 21, 31...) unless the
// message is a unit word; the texts fixed for a variant equal to it, the texts
// kept in English equal to English; and the per-language constraints
// (contains, endsWith, trimmed, lineCount, sameAs). English must hold every
// message; a message another variant lacks is listed in `missing`, which
// fails the report too. A declaration that names a plural form the language
// does not give (CLDR, for whole numbers) is an error of messages.json.
ValidationReport validateCatalogue(const QByteArray &declarations, const QMap<QString, QByteArray> &variants);

// The same over a directory holding messages.json and one <variant>.json per
// variant of the language list.
ValidationReport validateCatalogueDir(const QString &dir);

// What a translator reads for one variant: its errors, then the keys it
// still lacks, one a line.
QString describeVariant(const ValidationReport &report, const QString &variant);

// A table of the variants with their counts of errors and of missing
// messages, one line each after a heading.
QString summarizeVariants(const ValidationReport &report);

} // namespace l10n
