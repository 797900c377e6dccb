/*
 * Turns the tab-separated region files in the resources into lookup tables, one per language
 * variant. The first request for a variant reads its file, parses it line by line and puts the
 * result in a shared cache; later requests get the same object. A mutex guards both the lookup and
 * the load, so two threads cannot build the same table twice. Entries are neither replaced nor
 * removed, which keeps the raw pointers handed out valid while the cache exists.
 */
#include "countrynametable.h"

#include "localeresolution.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMutex>

#include "logcategories.h"

namespace l10n {
namespace {

std::optional<QString> optionalColumn(const QList<QByteArray> &columns, qsizetype index)
{
    if (index >= columns.size() || columns[index].isEmpty())
        return std::nullopt;
    return QString::fromUtf8(columns[index]);
}

} // namespace

std::unique_ptr<CountryNameTable> CountryNameTable::fromText(const QString &variantName, const QByteArray &text,
                                                             QStringList *problems)
{
    auto table = std::make_unique<CountryNameTable>();
    table->m_variant = variantName;
    int lineNumber = 0;
    for (QByteArray line : text.split('\n')) {
        ++lineNumber;
        if (line.endsWith('\r'))
            line.chop(1);
        // Only the test trims, not the line itself: trailing tabs must survive as empty columns.
        if (line.trimmed().isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> columns = line.split('\t');
        if (columns.size() < 2 || columns.size() > 4 || columns[0].isEmpty() || columns[1].isEmpty()) {
            if (problems)
                *problems << QStringLiteral("%1, line %2: not a region").arg(variantName).arg(lineNumber);
            continue;
        }
        RegionName region;
        // nameOf() upper-cases its argument too, so both sides must keep doing it. If a code
        // occurs twice, the later line wins.
        region.code = QString::fromUtf8(columns[0]).toUpper();
        region.name = QString::fromUtf8(columns[1]);
        region.shortName = optionalColumn(columns, 2);
        region.variantName = optionalColumn(columns, 3);
        table->m_regions.insert(region.code, std::move(region));
    }
    return table;
}

const CountryNameTable *CountryNameTable::instance(const QString &variantName)
{
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<const CountryNameTable>> loaded;
    QMutexLocker lock(&mutex);
    if (const auto it = loaded.constFind(variantName); it != loaded.cend())
        return it->get();
    // Unknown names leave before the insert, so they never take up a cache entry.
    if (!variantNames().contains(variantName))
        return nullptr;

    QFile file(QStringLiteral(":/Lumvaren/L10n/regions/%1.tsv").arg(variantName));
    QStringList problems;
    std::unique_ptr<CountryNameTable> table;
    if (file.open(QIODevice::ReadOnly))
        table = fromText(variantName, file.readAll(), &problems);
    else
        problems << QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
    for (const QString &p : std::as_const(problems))
        qCWarning(lcL10n).noquote() << "Region names:" << p;
    // The empty table is cached like a full one, so a file that cannot be opened is tried and
    // logged once.
    if (!table) // no names: callers fall back to English or to the code
        table = fromText(variantName, {});
    // Taken before the move below, which leaves the unique_ptr null.
    const CountryNameTable *created = table.get();
    loaded.insert(variantName, std::shared_ptr<const CountryNameTable>(std::move(table)));
    return created;
}

const RegionName *CountryNameTable::nameOf(QStringView code) const
{
    const auto it = m_regions.constFind(code.toString().toUpper());
    return it == m_regions.cend() ? nullptr : &*it;
}

} // namespace l10n
