/*
 * Turns a variant's JSON into a table of optional messages, one slot per declared message id, and
 * expands {name} placeholders in texts. The parser checks each entry by itself, so a bad one costs
 * only its own slot. The built-in loader wraps that parser with a resource file and a process-wide
 * cache guarded by a mutex. Lookups then hand out pointers into the finished table, which stay
 * valid as long as the catalogue lives. Substitution and placeholder listing share one scanner, so
 * they agree on what counts as a placeholder.
 */
#include "variantcatalogue.h"

#include "jsonguard.h"
#include "localeresolution.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>

#include "logcategories.h"

namespace l10n {
namespace {

// Variant files are two levels deep; anything deeper is not one.

bool isNameChar(QChar c, bool first)
{
    // ASCII only, with digits and "_" refused as the first character: "{day_1}" is a placeholder,
    // "{0}" and "{_x}" are plain text.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (!first && ((c >= u'0' && c <= u'9') || c == u'_'));
}

// The name of a placeholder starting at `open` (a '{'), or empty.
QStringView placeholderAt(QStringView text, qsizetype open, qsizetype *close)
{
    qsizetype i = open + 1;
    while (i < text.size() && isNameChar(text[i], i == open + 1))
        ++i;
    // Refuses an empty name, a text that ends before the brace closes, and a name broken by
    // another character, as in "{a b}". `close` is written only on success.
    if (i == open + 1 || i >= text.size() || text[i] != u'}')
        return {};
    *close = i;
    // A view into the caller's text, so it must not outlive that text.
    return text.mid(open + 1, i - open - 1);
}

} // namespace

QString substitute(QStringView pattern, const std::function<std::optional<QString>(QStringView)> &lookup)
{
    QString out;
    out.reserve(pattern.size() + 16);
    qsizetype i = 0;
    while (i < pattern.size()) {
        const qsizetype open = pattern.indexOf(u'{', i);
        if (open < 0) {
            out += pattern.mid(i);
            break;
        }
        out += pattern.mid(i, open - i);
        qsizetype close = -1;
        const QStringView name = placeholderAt(pattern, open, &close);
        if (!name.isEmpty()) {
            // An empty value still replaces the placeholder; only nullopt leaves the braces in
            // place.
            if (const std::optional<QString> value = lookup(name)) {
                out += *value;
                i = close + 1;
                continue;
            }
        }
        // Only the brace is copied and the scan resumes right behind it, so a placeholder inside
        // stray braces is still found: "{{name}" becomes "{" and the value.
        out += u'{';
        i = open + 1;
    }
    return out;
}

QStringList placeholders(QStringView text)
{
    QStringList out;
    // Steps on by one character rather than past the closing brace, which finds the same nested
    // names as the substitution does. A repeated name is listed once per appearance.
    for (qsizetype open = text.indexOf(u'{'); open >= 0; open = text.indexOf(u'{', open + 1)) {
        qsizetype close = -1;
        const QStringView name = placeholderAt(text, open, &close);
        if (!name.isEmpty())
            out << name.toString();
    }
    return out;
}

std::shared_ptr<const VariantCatalogue> VariantCatalogue::fromJson(const QString &variantName, const QByteArray &json,
                                                                   QStringList *problems)
{
    auto complain = [&](const QString &what) {
        if (problems)
            *problems << what;
    };
    const auto parsed = JsonGuard::parse(json, kMaxCatalogueDepth);
    // A failed parse becomes a JSON null, so the object test below covers both kinds of failure.
    const nlohmann::ordered_json doc = parsed.value_or(nullptr);
    if (!doc.is_object()) {
        complain(QStringLiteral("%1: not a catalogue (undecodable JSON or not an object)").arg(variantName));
        return nullptr;
    }

    auto catalogue = std::make_shared<VariantCatalogue>();
    catalogue->m_variant = variantName;
    const std::span<const MessageDecl> decls = messageDecls();
    // Slots start out empty; a message the file does not mention stays that way and is reported as
    // null by the lookup.
    catalogue->m_messages.resize(decls.size());
    for (const auto &[rawKey, value] : doc.items()) {
        const QString key = QString::fromStdString(rawKey);
        const int index = messageIndex(key);
        // Must come before `index` is used on the declarations and the table.
        if (index < 0) {
            complain(QStringLiteral("%1: unknown key \"%2\"").arg(variantName, key));
            continue;
        }
        Message message;
        if (decls[index].kind == MessageKind::Plural) {
            if (!value.is_object()) {
                complain(QStringLiteral("%1: \"%2\" must be an object of plural forms").arg(variantName, key));
                continue;
            }
            // A bad form does not end the loop, so one pass reports them all; the whole message is
            // dropped afterwards.
            bool sound = true;
            for (const auto &[formName, formText] : value.items()) {
                const auto form = pluralFormFromName(QString::fromStdString(formName));
                if (!form || !formText.is_string()) {
                    complain(QStringLiteral("%1: \"%2\" has a bad plural form \"%3\"")
                                 .arg(variantName, key, QString::fromStdString(formName)));
                    sound = false;
                    continue;
                }
                message.forms[static_cast<int>(*form)] = QString::fromStdString(formText.get<std::string>());
            }
            // The form that selection falls back to when another is missing, so a plural without
            // it is not accepted.
            if (!message.hasForm(PluralForm::Other)) {
                complain(QStringLiteral("%1: \"%2\" has no \"other\" form").arg(variantName, key));
                sound = false;
            }
            if (!sound)
                continue;
        } else {
            if (!value.is_string()) {
                complain(QStringLiteral("%1: \"%2\" must be a text").arg(variantName, key));
                continue;
            }
            message.text = QString::fromStdString(value.get<std::string>());
        }
        catalogue->m_messages[index] = std::move(message);
    }
    return catalogue;
}

std::shared_ptr<const VariantCatalogue> VariantCatalogue::builtIn(const QString &variantName)
{
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<const VariantCatalogue>> loaded;
    if (!variantNames().contains(variantName))
        return nullptr;
    // Held through the load as well: threads asking at the same time wait for the first one
    // instead of reading the file twice.
    QMutexLocker lock(&mutex);
    if (const auto it = loaded.constFind(variantName); it != loaded.cend())
        return *it;
    QFile file(QStringLiteral(":/Lumvaren/L10n/catalogue/%1.json").arg(variantName));
    QStringList problems;
    std::shared_ptr<const VariantCatalogue> catalogue;
    if (file.open(QIODevice::ReadOnly))
        catalogue = fromJson(variantName, file.readAll(), &problems);
    else
        problems << QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
    for (const QString &p : std::as_const(problems))
        qCWarning(lcL10n).noquote() << "Catalogue:" << p;
    // Parsing "{}" gives a catalogue with only empty slots, so a known name does not yield null.
    // It is cached too, which means a failed file is neither retried nor logged again.
    if (!catalogue) // an empty variant: every message falls back
        catalogue = fromJson(variantName, QByteArrayLiteral("{}"));
    loaded.insert(variantName, catalogue);
    return catalogue;
}

const Message *VariantCatalogue::find(int index) const
{
    if (index < 0 || index >= size() || !m_messages[index])
        return nullptr;
    return &*m_messages[index];
}

int VariantCatalogue::size() const
{
    return static_cast<int>(m_messages.size());
}

} // namespace l10n
