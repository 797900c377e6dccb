#include "cataloguevalidator.h"

#include "json.h"
#include "jsonguard.h"
#include "localeresolution.h"
#include "variantcatalogue.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QSet>

namespace l10n {
namespace {

const QStringList kFormNames = {QStringLiteral("zero"), QStringLiteral("one"), QStringLiteral("two"),
                                QStringLiteral("few"), QStringLiteral("many"), QStringLiteral("other")};

std::optional<Json> parse(const QByteArray &text)
{
    auto doc = JsonGuard::parse(text, kMaxCatalogueDepth);
    if (!doc || !doc->is_object())
        return std::nullopt;
    return doc;
}

QString q(const std::string &s)
{
    return QString::fromStdString(s);
}

QString show(const Json &value)
{
    return value.is_string() ? QLatin1Char('"') + q(value.get<std::string>()) + QLatin1Char('"') : q(value.dump());
}

QSet<QString> placeholderSet(const QString &text)
{
    const QStringList names = placeholders(text);
    return {names.begin(), names.end()};
}

QString joined(const QSet<QString> &set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return QLatin1Char('{') + list.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// The rule of a per-language map for a variant: its own entry, else "*".
const Json *ruleFor(const Json &map, const std::string &variant)
{
    if (!map.is_object())
        return nullptr;
    if (map.contains(variant))
        return &map[variant];
    if (map.contains("*"))
        return &map["*"];
    return nullptr;
}

// Equal texts, or equal plural forms in any order (an ordered_json object
// compares its members in order).
bool sameMessage(const Json &a, const Json &b)
{
    return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump());
}

bool listed(const Json &list, const std::string &variant)
{
    return list.is_array() && std::find(list.begin(), list.end(), Json(variant)) != list.end();
}

struct Decl
{
    std::string group;
    Json body;
    bool plural() const { return body.contains("plural"); }
};

class Validator
{
public:
    ValidationReport report;

    void run(const QByteArray &declarations, const QMap<QString, QByteArray> &files)
    {
        const std::optional<Json> decls = parse(declarations);
        if (!decls) {
            error(QStringLiteral("messages.json: undecodable or not an object"));
            return;
        }
        for (const auto &[group, keys] : decls->items()) {
            if (!keys.is_object()) {
                error(QStringLiteral("messages.json: group \"%1\" is not an object").arg(q(group)));
                continue;
            }
            for (const auto &[key, body] : keys.items()) {
                if (m_decls.contains(key))
                    error(QStringLiteral("messages.json: \"%1\" is declared twice").arg(q(key)));
                m_order.push_back(key);
                m_decls[key] = Decl{group, body.is_object() ? body : Json::object()};
            }
        }

        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            const std::optional<Json> doc = parse(it.value());
            if (!doc)
                error(QStringLiteral("%1: undecodable or not an object").arg(it.key()));
            else
                m_docs[it.key().toStdString()] = *doc;
        }
        if (!m_docs.contains("en")) {
            error(QStringLiteral("en: the English variant is missing"));
            return;
        }
        for (const auto &[variant, doc] : m_docs)
            checkVariant(variant, doc);
    }

private:
    std::map<std::string, Decl> m_decls;
    std::vector<std::string> m_order;
    std::map<std::string, Json> m_docs;

    void error(const QString &what) { report.errors << what; }
    void error(const std::string &variant, const std::string &key, const QString &what)
    {
        error(QStringLiteral("%1: \"%2\" %3").arg(q(variant), q(key), what));
    }

    // The message a variant shows from its own file (Simplified Chinese also
    // from the Traditional one), or null.
    const Json *own(const std::string &variant, const std::string &key) const
    {
        for (const std::string &v : {variant, variant == "zh_SG" ? std::string("zh") : std::string()}) {
            if (v.empty())
                continue;
            const auto doc = m_docs.find(v);
            if (doc != m_docs.end() && doc->second.contains(key))
                return &doc->second.at(key);
        }
        return nullptr;
    }

    void checkVariant(const std::string &variant, const Json &doc)
    {
        const Json &english = m_docs.at("en");
        for (const auto &[key, value] : doc.items()) {
            const auto decl = m_decls.find(key);
            if (decl == m_decls.end()) {
                error(variant, key, QStringLiteral("is not a declared message"));
                continue;
            }
            checkMessage(variant, key, decl->second, value, english.contains(key) ? &english.at(key) : nullptr);
        }
        // Simplified Chinese shows the Traditional text of a message it does
        // not hold, which must then meet the Simplified rules (fixed texts,
        // texts kept in English, endings, ...).
        if (variant == "zh_SG" && m_docs.contains("zh")) {
            for (const auto &[key, value] : m_docs.at("zh").items()) {
                const auto decl = m_decls.find(key);
                if (doc.contains(key) || decl == m_decls.end())
                    continue;
                checkMessage(variant, key, decl->second, value, english.contains(key) ? &english.at(key) : nullptr);
            }
        }
        for (const std::string &key : m_order) {
            const Decl &decl = m_decls.at(key);
            const Json *value = own(variant, key);
            if (!value) {
                if (variant == "en")
                    error(variant, key, QStringLiteral("is missing: English holds every message"));
                else if (decl.body.contains("fixed") && decl.body["fixed"].contains(variant))
                    error(variant, key, QStringLiteral("is missing its fixed text"));
                else
                    report.missing << QStringLiteral("%1: %2").arg(q(variant), q(key));
            }
            checkSameAs(variant, key, decl);
        }
    }

    void checkMessage(const std::string &variant, const std::string &key, const Decl &decl, const Json &value,
                      const Json *english)
    {
        const Json &body = decl.body;
        if (decl.plural() != value.is_object() || (!decl.plural() && !value.is_string())) {
            error(variant, key,
                  decl.plural() ? QStringLiteral("must be an object of plural forms") : QStringLiteral("must be a text"));
            return;
        }

        if (decl.plural()) {
            checkPlural(variant, key, body, value);
        } else {
            const QString text = q(value.get<std::string>());
            const QSet<QString> found = placeholderSet(text);
            QSet<QString> declared;
            const Json params = body.value("params", Json::object());
            for (const auto &[name, type] : params.items())
                declared << q(name);
            if (!declared.contains(found))
                error(variant, key,
                      QStringLiteral("uses %1, but its parameters are %2").arg(joined(found), joined(declared)));
            if (variant != "en" && english && english->is_string()) {
                const QSet<QString> expected = placeholderSet(q(english->get<std::string>()));
                if (found != expected)
                    error(variant, key,
                          QStringLiteral("has the placeholders %1, English has %2").arg(joined(found), joined(expected)));
            }
            checkText(variant, key, body, text);
        }

        if (body.contains("fixed") && body["fixed"].contains(variant)
            && !sameMessage(body["fixed"][variant], value))
            error(variant, key,
                  QStringLiteral("is %1 but must be %2").arg(show(value), show(body["fixed"][variant])));
        if (variant != "en" && body.contains("keepEnglish") && !listed(body["keepEnglish"], variant) && english
            && !sameMessage(*english, value))
            error(variant, key, QStringLiteral("must keep the English text %1").arg(show(*english)));
    }

    void checkPlural(const std::string &variant, const std::string &key, const Json &body, const Json &value)
    {
        QSet<QString> forms;
        for (const auto &[form, text] : value.items()) {
            if (!kFormNames.contains(q(form)) || !text.is_string()) {
                error(variant, key, QStringLiteral("has a bad plural form \"%1\"").arg(q(form)));
                continue;
            }
            forms << q(form);
            const QSet<QString> found = placeholderSet(q(text.get<std::string>()));
            if (!QSet<QString>{QStringLiteral("count")}.contains(found))
                error(variant, key, QStringLiteral("form %1 uses %2; a plural form may use only {count}")
                                        .arg(q(form), joined(found)));
        }
        if (!forms.contains(QStringLiteral("other")))
            error(variant, key, QStringLiteral("has no \"other\" form"));
        if (const Json *allowed = ruleFor(body["plural"], variant); allowed && allowed->is_array()) {
            QSet<QString> expected;
            for (const Json &f : *allowed)
                expected << q(f.get<std::string>());
            if (forms != expected)
                error(variant, key,
                      QStringLiteral("has the plural forms %1; the language gives %2").arg(joined(forms), joined(expected)));
        }
    }

    void checkText(const std::string &variant, const std::string &key, const Json &body, const QString &text)
    {
        if (const Json *subs = body.contains("contains") ? ruleFor(body["contains"], variant) : nullptr) {
            for (const Json &s : *subs) {
                if (!text.contains(q(s.get<std::string>())))
                    error(variant, key, QStringLiteral("must contain %1").arg(show(s)));
            }
        }
        if (const Json *end = body.contains("endsWith") ? ruleFor(body["endsWith"], variant) : nullptr) {
            if (!text.endsWith(q(end->get<std::string>())))
                error(variant, key, QStringLiteral("must end with %1").arg(show(*end)));
        }
        if (body.value("trimmed", false) && text != text.trimmed())
            error(variant, key, QStringLiteral("must not begin or end with a blank"));
        if (body.contains("lineCount") && text.count(u'\n') + 1 != body["lineCount"].get<int>())
            error(variant, key, QStringLiteral("must have %1 lines").arg(body["lineCount"].get<int>()));
    }

    // Two messages that read the same in every language but the listed ones;
    // checked where the variant holds both.
    void checkSameAs(const std::string &variant, const std::string &key, const Decl &decl)
    {
        if (!decl.body.contains("sameAs"))
            return;
        const Json &rule = decl.body["sameAs"];
        if (listed(rule.value("except", Json::array()), variant))
            return;
        const std::string other = rule.value("key", std::string());
        const Json *a = own(variant, key);
        const Json *b = own(variant, other);
        if (a && b && !sameMessage(*a, *b))
            error(variant, key, QStringLiteral("must read as \"%1\" does: %2").arg(q(other), show(*b)));
    }
};

} // namespace

ValidationReport validateCatalogue(const QByteArray &declarations, const QMap<QString, QByteArray> &variants)
{
    Validator v;
    v.run(declarations, variants);
    return v.report;
}

ValidationReport validateCatalogueDir(const QString &path)
{
    const QDir dir(path);
    auto read = [&](const QString &name, QByteArray *out) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            return false;
        *out = f.readAll();
        return true;
    };
    ValidationReport missingFiles;
    QByteArray declarations;
    if (!read(QStringLiteral("messages.json"), &declarations))
        missingFiles.errors << QStringLiteral("messages.json: cannot be read in %1").arg(path);
    QMap<QString, QByteArray> variants;
    for (const QString &variant : variantNames()) {
        QByteArray text;
        if (read(variant + QStringLiteral(".json"), &text))
            variants.insert(variant, text);
        else
            missingFiles.errors << QStringLiteral("%1: the file %1.json is missing").arg(variant);
    }
    const QStringList extra = dir.entryList({QStringLiteral("*.json")}, QDir::Files);
    for (const QString &file : extra) {
        const QString name = file.chopped(5);
        if (name != QLatin1String("messages") && !variantNames().contains(name))
            missingFiles.errors << QStringLiteral("%1: not a variant of the language list").arg(file);
    }
    ValidationReport report = validateCatalogue(declarations, variants);
    report.errors = missingFiles.errors + report.errors;
    return report;
}

} // namespace l10n
