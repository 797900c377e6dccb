// The catalogue check for translators: the problems and the missing
// messages of one or more variants, read from the catalogue files as they
// are on disk (no rebuild needed after editing a variant file).
//
//   catalogue_check de            one variant: its problems, then its missing keys
//   catalogue_check de fr         several
//   catalogue_check               every variant: a table of counts, then every problem
//   catalogue_check --dir <dir>   another catalogue folder (default: the source tree's)
//
// Exits with 1 when a listed variant has a problem or lacks a message, 2 on a
// wrong argument.
#include "cataloguevalidator.h"
#include "localeresolution.h"

#include <QStringList>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QString dir = QStringLiteral(LUMVAREN_L10N_CATALOGUE_DIR);
    QStringList variants;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--dir") && i + 1 < argc) {
            dir = QString::fromLocal8Bit(argv[++i]);
        } else if (l10n::variantNames().contains(arg)) {
            variants << arg;
        } else {
            err << "catalogue_check: \"" << arg << "\" is not a variant; the variants are "
                << l10n::variantNames().join(u' ') << "\nUsage: catalogue_check [--dir <catalogue folder>] [variant...]\n";
            return 2;
        }
    }

    const l10n::ValidationReport report = l10n::validateCatalogueDir(dir);
    if (variants.isEmpty()) {
        out << l10n::summarizeVariants(report);
        if (!report.errors.isEmpty())
            out << "\nProblems:\n  " << report.errors.join(QStringLiteral("\n  ")) << '\n';
        return report.ok() ? 0 : 1;
    }
    bool sound = true;
    for (const QString &variant : std::as_const(variants)) {
        out << l10n::describeVariant(report, variant) << '\n';
        sound = sound && report.errorsOf(variant).isEmpty() && report.missingOf(variant).isEmpty();
    }
    return sound ? 0 : 1;
}
