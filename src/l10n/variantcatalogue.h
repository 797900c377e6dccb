#pragma once

#include "messages.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace l10n {

// Catalogue files are flat: anything nested deeper is refused unread.
inline constexpr int kMaxCatalogueDepth = 8;

// The texts of one language variant, indexed by message id. A variant may
// lack messages; the catalogue in use falls back per message (Simplified to
// Traditional Chinese, then everything to English).
class VariantCatalogue
{
public:
    // Reads a variant file: an object of key -> text, or key -> object of
    // plural forms. Entries of unknown keys or of the wrong shape are left out
    // and described in `problems`; an undecodable file gives no catalogue.
    static std::shared_ptr<const VariantCatalogue> fromJson(const QString &variantName, const QByteArray &json,
                                                            QStringList *problems = nullptr);
    // The variant compiled into the program, read once and shared; null for
    // a name that is not a variant.
    static std::shared_ptr<const VariantCatalogue> builtIn(const QString &variantName);

    const QString &variantName() const { return m_variant; }
    const Message *find(int index) const;
    int size() const;

private:
    QString m_variant;
    std::vector<std::optional<Message>> m_messages;
};

// Replaces each {name} in `pattern` by the value `lookup` gives for it, in one
// pass: inserted values are never searched again. Braces around anything
// `lookup` does not know stay as they are.
QString substitute(QStringView pattern, const std::function<std::optional<QString>(QStringView)> &lookup);

// The {name} placeholders of a text, in order of appearance.
QStringList placeholders(QStringView text);

} // namespace l10n
