#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>

namespace l10n {

// One region of a country-name table.
struct RegionName
{
    QString code;                       // the region code, as the table's key
    QString name;                       // the display name in the table's language
    std::optional<QString> shortName;   // a short form ("Hong Kong" beside "Hong Kong SAR China")
    std::optional<QString> variantName; // another common form ("Turkey" beside "Türkiye")
};

// The names of countries and world regions in one language variant of the
// catalogue ("de", "zh" Traditional, "zh_SG" Simplified Chinese), from CLDR:
// the ISO 3166-1 codes, CLDR's other two-letter codes (EU, XK, ZZ...) and the
// UN M.49 areas ("001" world, "419" Latin America...). A table is read from
// the resources when it is first asked for and never changes afterwards.
class CountryNameTable
{
public:
    // The table of a variant, created at the first call and the same object
    // afterwards; null for a name that is not a variant.
    static const CountryNameTable *instance(const QString &variantName);

    // Reads a table in the generated format: "#" lines are comments, every
    // other line is code, name, short name and variant name separated by
    // tabs (empty or missing columns are absent). Malformed lines are
    // skipped and reported in `problems`.
    static std::unique_ptr<CountryNameTable> fromText(const QString &variantName, const QByteArray &text,
                                                      QStringList *problems = nullptr);

    // The entry of a code in any case ("hk" finds HK; "001" as it is), or
    // null. No trimming or other normalisation happens here.
    const RegionName *nameOf(QStringView code) const;
    const QHash<QString, RegionName> &regions() const { return m_regions; }
    const QString &variantName() const { return m_variant; }

private:
    QString m_variant;
    QHash<QString, RegionName> m_regions;
};

} // namespace l10n
