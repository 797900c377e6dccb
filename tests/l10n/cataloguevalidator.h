#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace l10n {

struct ValidationReport
{
    QStringList errors;  // anything wrong in what the files hold
    QStringList missing; // "variant: key" for each message a variant still lacks
    bool ok() const { return errors.isEmpty(); }
};

// Checks the variant files against the message declarations (messages.json):
// every key declared, the shape of each message (text or plural forms), the
// placeholders equal to English's, the plural forms allowed for the language,
// the texts fixed for a variant byte-equal, the texts kept in English equal to
// it, and the per-language constraints (contains, endsWith, trimmed,
// lineCount, sameAs). English must hold every message; other variants may
// lack messages, which is reported in `missing` but is no error.
ValidationReport validateCatalogue(const QByteArray &declarations, const QMap<QString, QByteArray> &variants);

// The same over a directory holding messages.json and one <variant>.json per
// variant of the language list.
ValidationReport validateCatalogueDir(const QString &dir);

} // namespace l10n
