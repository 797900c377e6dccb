#pragma once

#include "messages.h"

#include <QString>

namespace l10n {

// The CLDR cardinal category of `n` in the language of a variant ("zh_SG"
// follows Chinese); other for a language without rules.
PluralForm pluralCategory(const QString &variantName, qint64 n);

// The form a plural message shows for `n`: an exact 0, 1 or 2 takes the
// zero, one or two form when the message has it; otherwise the CLDR category
// decides, two falling back to few, and any missing form to other. Negative
// counts take other.
PluralForm selectPluralForm(const QString &variantName, const Message &message, qint64 n);

} // namespace l10n
