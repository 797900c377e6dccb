/*
 * Holds the translation files against the rules of a declaration file and gathers what breaks
 * them, and what is still untranslated, as plain lines of text. validateCatalogueDir reads the
 * files and passes their bytes to validateCatalogue, which runs one Validator over them. The
 * Validator first turns messages.json into Decl records, then parses the variant files, and starts
 * checking messages after that, since a check may need the English or the Traditional Chinese text
 * as well. Findings carry no structure but their first words, "de: " or "messages.json: ".
 * errorsOf and missingOf sort them by that start, and the two report writers at the end build on
 * both, so a changed prefix would drop findings from their variant.
 */
#include "cataloguevalidator.h"

#include "json.h"
#include "jsonguard.h"
#include "localeresolution.h"
#include "messages.h"
#include "plural.h"
#include "variantcatalogue.h"

#include <nlohmann/json.hpp>

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace l10n {
namespace {

// The form names accepted in the "plural" and "fixed" rules of a declaration, used for membership
// alone. The forms a variant file writes go through pluralFormFromName instead, so a name added
// here must be known there too before a message can use it.
const QStringList kFormNames = {QStringLiteral("zero"), QStringLiteral("one"), QStringLiteral("two"),
                                QStringLiteral("few"), QStringLiteral("many"), QStringLiteral("other")};

// The JSON side holds UTF-8 in std::string, while sets and reports hold QString; strings cross
// over here.
QString q(const std::string &s)
{
    return QString::fromStdString(s);
}

// A string is quoted as it stands, without the escapes dump() would put in for quotes and line
// breaks; any other value appears as compact JSON, such as 3 or ["de"].
QString show(const Json &value)
{
    return value.is_string() ? QLatin1Char('"') + q(value.get<std::string>()) + QLatin1Char('"') : q(value.dump());
}

// A QSet has no fixed order, so the names are sorted to make the same fault read the same on each
// run: {count, name}.
QString joined(const QSet<QString> &set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return QLatin1Char('{') + list.join(QStringLiteral(", ")) + QLatin1Char('}');
}

bool isVariantName(const std::string &name)
{
    return variantNames().contains(q(name));
}

// The members written more than once in one object of a JSON text, which
// the parser would silently keep the last of. Each finding is the path of
// the object (its enclosing keys) and the repeated key.
class DuplicateFinder : public nlohmann::json_sax<Json>
{
public:
    struct Finding
    {
        // Outermost key first; empty when the repeated key stands at the top level of the text.
        std::vector<std::string> path;
        std::string key;
    };
    std::vector<Finding> findings;

    // Reads the text as parser events, because the parsed tree has already merged the repeats. In
    // {"a":{"one":"x","one":"y"}} the second "one" is refused by the key set of the inner frame,
    // which gives the path "a" and the key "one". The parse result is not looked at: run() calls
    // this after parseObject has accepted the same text.
    static std::vector<Finding> find(const QByteArray &text)
    {
        DuplicateFinder finder;
        Json::sax_parse(text.constData(), text.constData() + text.size(), &finder, nlohmann::detail::input_format_t::json,
                        false);
        return finder.findings;
    }

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t &) override { return value(); }
    bool string(string_t &) override { return value(); }
    bool binary(binary_t &) override { return value(); }
    bool start_object(std::size_t) override
    {
        // The key read just before becomes the name of the new frame; the root object has none
        // before it and so gets an empty name.
        m_frames.push_back({true, {}, m_pendingKey});
        return true;
    }
    bool key(string_t &key) override
    {
        // A key event comes inside an open object, so there is a frame to look at. insert()
        // reports in its second member whether the key was new to this object; the same key in
        // another object is no repeat, since each frame has its own set.
        Frame &frame = m_frames.back();
        if (!frame.keys.insert(key).second) {
            std::vector<std::string> path;
            for (const Frame &f : m_frames) {
                if (!f.name.empty())
                    path.push_back(f.name);
            }
            findings.push_back({path, key});
        }
        // Kept until the value arrives: a nested object or array takes it as its name, a plain
        // value clears it.
        m_pendingKey = key;
        return true;
    }
    bool end_object() override { return end(); }
    bool start_array(std::size_t) override
    {
        m_frames.push_back({false, {}, m_pendingKey});
        return true;
    }
    bool end_array() override { return end(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override
    {
        return false; // the guarded parse reports the text as undecodable
    }

private:
    struct Frame
    {
        bool object;
        // The keys met so far in this one object.
        std::set<std::string> keys;
        std::string name; // the key this object or array is the value of
    };
    // The containers open at the current point of the text, the root first; start events push and
    // end events pop.
    std::vector<Frame> m_frames;
    // The last key read, as long as its value is not finished.
    std::string m_pendingKey;

    // Shared by all plain values. Clearing the key keeps it from naming a later container: in
    // {"a":[1,{}]} the object after the 1 does not take the name "a".
    bool value()
    {
        m_pendingKey.clear();
        return true;
    }
    bool end()
    {
        m_frames.pop_back();
        m_pendingKey.clear();
        return true;
    }
};

// Placeholders as the catalogue reads them: "{" name "}" with a name of
// letters, digits and "_" that starts with a letter.
struct Scan
{
    QSet<QString> names;  // the well-formed placeholders
    QStringList broken;   // a stray brace with what follows it, for each
};

// Walks the text once from left to right. "{user_1} of {2}" gives the name user_1, then two broken
// pieces: "{2}" for the opening brace, as a name cannot start with a digit, and "1} of {2}" for
// the closing brace left over.
Scan scanPlaceholders(const QString &text)
{
    Scan scan;
    auto isNameChar = [](QChar c, bool first) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')
            || (!first && ((c >= u'0' && c <= u'9') || c == u'_'));
    };
    // At most 16 characters from the given position, with an ellipsis when the text goes on.
    auto excerpt = [&](qsizetype at) {
        const QString piece = text.mid(at, 16);
        return at + 16 < text.size() ? piece + QStringLiteral("…") : piece;
    };
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u'}') {
            // What explains a stray closing brace stands before it, so the excerpt starts up to 8
            // characters earlier, held at 0 near the start of the text.
            scan.broken << excerpt(std::max<qsizetype>(0, i - 8));
            ++i;
            continue;
        }
        if (text[i] != u'{') {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        // `end == i + 1` marks the first character of the name, where digits and "_" are refused.
        while (end < text.size() && isNameChar(text[end], end == i + 1))
            ++end;
        // Needs at least one name character and a closing brace right after the name, so "{}", "{a
        // b}" and a "{name" cut off by the end of the text all count as broken.
        if (end > i + 1 && end < text.size() && text[end] == u'}') {
            scan.names << text.mid(i + 1, end - i - 1);
            i = end + 1;
        } else {
            scan.broken << excerpt(i);
            // Moves on by one character, not past the piece, so that a good placeholder right
            // behind is still found: "{{name}" reports the first brace and still yields name.
            i = i + 1;
        }
    }
    return scan;
}

// The numbers at which a plural message may pick each of its forms: every
// count up to 1100 and ICU's integer samples of each category of the
// language (which reach the millions where a language has rules there).
const std::vector<qint64> &candidateCounts(const QString &variant)
{
    // Filled once per variant, as languageForms and each plural check ask for the same counts
    // again. The reference returned points into the hash, and a later insert for another variant
    // may move its entries, so use it at once rather than keep it.
    static QHash<QString, std::vector<qint64>> cache;
    if (const auto it = cache.constFind(variant); it != cache.cend())
        return *it;
    // A set drops the counts that come from both sources and keeps the rest ascending, which is
    // why countsShowing finds the smallest ones first.
    std::set<qint64> counts;
    for (qint64 n = 0; n <= 1100; ++n)
        counts.insert(n);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> rules(
        icu::PluralRules::forLocale(icu::Locale(variant.toLatin1().constData()), UPLURAL_TYPE_CARDINAL, status));
    // getKeywords hands over an enumeration the caller owns. If ICU has no rules to give, this
    // stays null, the loop is skipped and the counts up to 1100 serve alone.
    std::unique_ptr<icu::StringEnumeration> keywords(U_SUCCESS(status) ? rules->getKeywords(status) : nullptr);
    while (keywords && U_SUCCESS(status)) {
        const icu::UnicodeString *keyword = keywords->snext(status);
        if (!keyword)
            break;
        double samples[64];
        // A status of its own for each category, so that one without samples does not end the loop
        // over the others.
        UErrorCode sampleStatus = U_ZERO_ERROR;
        const int32_t n = rules->getSamples(*keyword, samples, 64, sampleStatus);
        for (int32_t i = 0; U_SUCCESS(sampleStatus) && i < n; ++i) {
            // Samples may be fractions, which the program's whole counts cannot match: 1.5 is
            // dropped, 1000000.0 is kept. The upper bound keeps the cast to qint64 within range.
            if (samples[i] >= 0 && samples[i] < 1e15 && std::floor(samples[i]) == samples[i])
                counts.insert(static_cast<qint64>(samples[i]));
        }
    }
    return *cache.insert(variant, std::vector<qint64>(counts.begin(), counts.end()));
}

// The forms a message may hold in a language: those CLDR gives it for whole
// numbers, "other", which every message holds (Russian picks it only for
// fractions), and zero, one and two, which the program shows for exactly 0,
// 1 and 2 in any language ("No servers"). A few or many form the language
// lacks would never show.
const QSet<QString> &languageForms(const QString &variant)
{
    static QHash<QString, QSet<QString>> cache;
    if (const auto it = cache.constFind(variant); it != cache.cend())
        return *it;
    QSet<QString> forms{QStringLiteral("zero"), QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("other")};
    // Adds what the language picks for real counts. Russian gives one for 1, few for 2 and many
    // for 5 and so ends with all six forms; Japanese gives other throughout and stays with the
    // four set above.
    for (const qint64 n : candidateCounts(variant))
        forms << pluralFormName(pluralCategory(variant, n)).toString();
    return *cache.insert(variant, forms);
}

// Up to three counts at which `form` of the message is shown.
QList<qint64> countsShowing(const QString &variant, const Message &message, PluralForm form)
{
    QList<qint64> found;
    for (const qint64 n : candidateCounts(variant)) {
        // Asks with the message itself, not the count alone, so the answer depends on the forms
        // this message holds.
        if (selectPluralForm(variant, message, n) == form) {
            found << n;
            // Two counts are enough for checkPlural to object; the third merely makes its report
            // clearer.
            if (found.size() == 3)
                break;
        }
    }
    return found;
}

struct SameAs
{
    // The declared message whose text this one must equal.
    std::string key;
    // The variants in which the two may differ.
    std::set<std::string> except;
};

// A message's declaration, read into rules that can be applied without
// further checks.
struct Decl
{
    std::string group;
    bool plural = false;
    bool unit = false;                            // plural forms are unit words; {count} is optional
    QSet<QString> shown;                          // parameters every text shows
    QSet<QString> unused;                         // parameters no text shows
    std::map<std::string, QSet<QString>> forms;   // the plural forms per variant, "*" for the rest
    std::map<std::string, Json> fixed;            // the exact text per variant
    // Unset means the rule is absent; an empty set means that no variant is let off and all keep
    // the English text.
    std::optional<std::set<std::string>> keepEnglishExcept;
    std::optional<SameAs> sameAs;
    std::map<std::string, QStringList> contains;  // per variant, "*" for the rest
    std::map<std::string, QString> endsWith;      // per variant, "*" for the rest
    bool trimmed = false;
    std::optional<int> lineCount;
};

// The entry under the variant's own name replaces the "*" entry and does not add to it: with {"*":
// ["A"], "de": ["B"]} a German text must contain B but not A. Returns null when neither exists,
// which callers take as no rule.
template<typename Map>
const typename Map::mapped_type *ruleFor(const Map &map, const std::string &variant)
{
    if (const auto it = map.find(variant); it != map.end())
        return &it->second;
    if (const auto it = map.find("*"); it != map.end())
        return &it->second;
    return nullptr;
}

// Equal texts, or equal plural forms in any order (an ordered_json object
// compares its members in order).
bool sameMessage(const Json &a, const Json &b)
{
    // The plain json type sorts the members of an object by key, so writing both out and parsing
    // them again removes the order: {"one":"a","other":"b"} equals {"other":"b","one":"a"}.
    return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump());
}

// Serves for a single run: run() fills the maps and the report, and nothing empties them again.
class Validator
{
public:
    ValidationReport report;

    // Gives up early in two cases, unreadable declarations and no usable English file;
    // messageCount and the missing list are filled after both are passed. Any other bad variant
    // file is reported and left out while the rest are still checked.
    void run(const QByteArray &declarations, const QMap<QString, QByteArray> &files)
    {
        const std::optional<Json> decls = parseObject(declarations);
        if (!decls) {
            error(QStringLiteral("messages.json: undecodable or not an object"));
            return;
        }
        // Works on the raw bytes, as `decls` already holds one value per key. A repeated "title"
        // in the group "menu" reads: messages.json: "title" is written twice in "menu".
        for (const DuplicateFinder::Finding &f : DuplicateFinder::find(declarations)) {
            QStringList path;
            for (const std::string &p : f.path)
                path << QLatin1Char('"') + q(p) + QLatin1Char('"');
            error(QStringLiteral("messages.json: \"%1\" is written twice%2")
                      .arg(q(f.key), path.isEmpty() ? QString() : QStringLiteral(" in ") + path.join(u'/')));
        }
        for (const auto &[group, keys] : decls->items()) {
            if (!keys.is_object()) {
                error(QStringLiteral("messages.json: group \"%1\" is not an object").arg(q(group)));
                continue;
            }
            for (const auto &[key, body] : keys.items()) {
                // Variant files are flat and know no groups, so a key must be unique across all
                // groups. The first declaration stays in force and the later one is reported and
                // ignored.
                if (m_decls.contains(key)) {
                    error(QStringLiteral("messages.json: \"%1\" is declared twice").arg(q(key)));
                    continue;
                }
                // Recorded before the body is read, so a message with a faulty declaration still
                // counts as declared and its texts are not reported as unknown.
                m_order.push_back(key);
                m_decls[key] = readDecl(group, key, body);
            }
        }
        // A second pass, because "sameAs" may name a message declared further down. A rule whose
        // target does not exist is reported here once and then dropped, so no variant is held to
        // it.
        for (auto &[key, decl] : m_decls) {
            checkDeclaredForms(key, decl);
            if (decl.sameAs && !m_decls.contains(decl.sameAs->key)) {
                declError(key, QStringLiteral("\"sameAs\" names \"%1\", which is not declared").arg(q(decl.sameAs->key)));
                decl.sameAs.reset();
            }
        }

        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            const std::string variant = it.key().toStdString();
            const std::optional<Json> doc = parseObject(it.value());
            if (!doc) {
                error(QStringLiteral("%1: undecodable or not an object").arg(it.key()));
                continue;
            }
            for (const DuplicateFinder::Finding &f : DuplicateFinder::find(it.value())) {
                // A repeat at the top level is a whole message written twice. Deeper down, the
                // first step of the path is the message and the repeated key is one of its plural
                // forms.
                if (f.path.empty())
                    error(variant, f.key, QStringLiteral("is written twice; only the last would show"));
                else
                    error(variant, f.path.front(), QStringLiteral("has the form \"%1\" twice").arg(q(f.key)));
            }
            // All files are stored before any is checked: each check compares with "en", and zh_SG
            // also reads "zh".
            m_docs[variant] = *doc;
        }
        // Also reached when en.json was there but did not parse. Going on would make checkVariant
        // throw at its lookup of "en".
        if (!m_docs.contains("en")) {
            error(QStringLiteral("en: the English variant is missing"));
            return;
        }
        report.messageCount = static_cast<int>(m_order.size());
        for (const auto &[variant, doc] : m_docs)
            checkVariant(variant, doc);
    }

private:
    std::map<std::string, Decl> m_decls;
    // The declared keys in the order of messages.json. m_decls sorts by key, so this list is what
    // puts the missing messages in the order of the declarations.
    std::vector<std::string> m_order;
    // The parsed files by variant, limited to those that decoded to an object. Unchanged once the
    // checks begin, which lets own() hand out pointers into it.
    std::map<std::string, Json> m_docs;

    static std::optional<Json> parseObject(const QByteArray &text)
    {
        // The parse is bounded in depth. A list or a bare text may be valid JSON but has no keys
        // to go through, so it is refused like a text that does not parse.
        auto doc = JsonGuard::parse(text, kMaxCatalogueDepth);
        if (!doc || !doc->is_object())
            return std::nullopt;
        return doc;
    }

    void error(const QString &what) { report.errors << what; }
    void error(const std::string &variant, const std::string &key, const QString &what)
    {
        error(QStringLiteral("%1: \"%2\" %3").arg(q(variant), q(key), what));
    }
    void declError(const std::string &key, const QString &what)
    {
        error(QStringLiteral("messages.json: \"%1\" %2").arg(q(key), what));
    }

    // A declaration may leave out forms whose words do not change (a unit
    // word in Japanese), never name one the language does not give.
    void checkDeclaredForms(const std::string &key, const Decl &decl)
    {
        // Empty when the declaration says just "plural": true, which leaves the choice of forms to
        // the language.
        if (decl.forms.empty())
            return;
        // Goes through the whole language list, whether or not a file exists, because a "*" list
        // applies to each variant without its own. With "*" set to one, few and other, German is
        // reported for few, a form its plural rules do not have.
        for (const QString &variant : variantNames()) {
            const QSet<QString> *declared = ruleFor(decl.forms, variant.toStdString());
            if (!declared)
                continue;
            if (const QSet<QString> foreign = *declared - languageForms(variant); !foreign.isEmpty())
                declError(key, QStringLiteral("declares %1 for %2, but the language takes only %3")
                                   .arg(joined(foreign), variant, joined(languageForms(variant))));
        }
    }

    // A list of variant names; false (and reported) when it is not one.
    bool readVariantList(const std::string &key, const char *rule, const Json &value, std::set<std::string> *out)
    {
        // On failure `out` may already hold the names before the bad one, so a caller must discard
        // it when this returns false. An empty list is valid.
        if (!value.is_array()) {
            declError(key, QStringLiteral("\"%1\" must be a list of variants, not %2").arg(QLatin1String(rule), show(value)));
            return false;
        }
        for (const Json &v : value) {
            if (!v.is_string() || !isVariantName(v.get<std::string>())) {
                declError(key, QStringLiteral("\"%1\" lists %2, which is not a variant").arg(QLatin1String(rule), show(v)));
                return false;
            }
            out->insert(v.get<std::string>());
        }
        return true;
    }

    // A map of variant (or "*") to a rule; reports entries that are not.
    template<typename Read>
    void readPerVariant(const std::string &key, const char *rule, const Json &value, Read read)
    {
        if (!value.is_object()) {
            declError(key, QStringLiteral("\"%1\" must map variants to their rule, not %2").arg(QLatin1String(rule), show(value)));
            return;
        }
        for (const auto &[variant, entry] : value.items()) {
            if (variant != "*" && !isVariantName(variant)) {
                declError(key, QStringLiteral("\"%1\" names \"%2\", which is not a variant").arg(QLatin1String(rule), q(variant)));
                continue;
            }
            // `read` stores the rule itself and returns false for a malformed entry, so it must
            // check the entry in full before storing. One bad entry does not keep the others from
            // being read.
            if (!read(variant, entry))
                declError(key, QStringLiteral("\"%1\" for %2 is malformed: %3")
                                   .arg(QLatin1String(rule), q(variant), show(entry)));
        }
    }

    Decl readDecl(const std::string &group, const std::string &key, const Json &body)
    {
        Decl decl;
        decl.group = group;
        if (!body.is_object()) {
            declError(key, QStringLiteral("must be an object of rules, not %1").arg(show(body)));
            return decl;
        }
        // The mere presence of the rule decides, whatever its value. It is settled before the loop
        // over the rules because "unit" and "fixed" depend on it and may stand before "plural" in
        // the file.
        decl.plural = body.contains("plural");

        QSet<QString> params;
        if (body.contains("params")) {
            const Json &p = body["params"];
            if (!p.is_object()) {
                declError(key, QStringLiteral("\"params\" must map names to types, not %1").arg(show(p)));
            } else {
                for (const auto &[name, type] : p.items()) {
                    // Puts the name in braces and lets the placeholder scanner judge it, so
                    // declarations and texts follow one definition. "user_1" passes, "1st" yields
                    // no name, and "a}{b" yields two, which is why exactly one is required.
                    const Scan scan = scanPlaceholders(QLatin1Char('{') + q(name) + QLatin1Char('}'));
                    if (scan.names.size() != 1 || !scan.broken.isEmpty())
                        declError(key, QStringLiteral("has the parameter name \"%1\", which no text could show").arg(q(name)));
                    if (!type.is_string() || (type != "int" && type != "text" && type != "setting"))
                        declError(key, QStringLiteral("parameter \"%1\" has the type %2; a type is \"int\", \"text\" or \"setting\"")
                                           .arg(q(name), show(type)));
                    params << q(name);
                }
            }
            if (decl.plural)
                declError(key, QStringLiteral("is plural and takes {count} alone: \"params\" do not apply"));
        }
        // Replaces whatever "params" gave, so "unusedParams" of a plural message can list count
        // and nothing else.
        if (decl.plural)
            params = {QStringLiteral("count")};

        for (const auto &[rule, value] : body.items()) {
            // Read above, ahead of the loop, so that "unusedParams" can be checked against the
            // parameters wherever it stands in the body.
            if (rule == "params") {
                continue;
            } else if (rule == "plural") {
                if (value.is_boolean() && value.get<bool>())
                    continue;
                readPerVariant(key, "plural", value, [&](const std::string &variant, const Json &forms) {
                    if (!forms.is_array())
                        return false;
                    QSet<QString> set;
                    for (const Json &f : forms) {
                        if (!f.is_string() || !kFormNames.contains(q(f.get<std::string>())))
                            return false;
                        set << q(f.get<std::string>());
                    }
                    // Each declared list must include "other", since checkPlural refuses a message
                    // without it and could not be satisfied otherwise.
                    if (!set.contains(QStringLiteral("other")))
                        return false;
                    decl.forms[variant] = set;
                    return true;
                });
            } else if (rule == "unit") {
                if (!value.is_boolean() || !decl.plural)
                    declError(key, QStringLiteral("\"unit\" is true or false, and only for plural messages"));
                else
                    decl.unit = value.get<bool>();
            } else if (rule == "unusedParams") {
                bool sound = value.is_array();
                for (std::size_t i = 0; sound && i < value.size(); ++i) {
                    const Json &name = value[i];
                    // Stops at the first name that is not a declared parameter; names before it
                    // stay in `unused`. With the parameters a and b, the list ["a", "x"] records a
                    // and is then reported.
                    sound = name.is_string() && params.contains(q(name.get<std::string>()));
                    if (sound)
                        decl.unused << q(name.get<std::string>());
                }
                if (!sound)
                    declError(key, QStringLiteral("\"unusedParams\" must list declared parameters, not %1").arg(show(value)));
            } else if (rule == "fixed") {
                readPerVariant(key, "fixed", value, [&](const std::string &variant, const Json &text) {
                    // "*" is refused because checkMessage looks the fixed text up under the
                    // variant's own name, where an entry for the rest would not be found.
                    if (variant == "*")
                        return false;
                    // The fixed value must have the shape of the message, an object of forms or a
                    // single text, as it is later compared with the whole value in the variant
                    // file.
                    bool sound = decl.plural ? text.is_object() : text.is_string();
                    if (sound && decl.plural) {
                        for (const auto &[form, formText] : text.items())
                            sound = sound && kFormNames.contains(q(form)) && formText.is_string();
                    }
                    if (sound)
                        decl.fixed[variant] = text;
                    return sound;
                });
            } else if (rule == "keepEnglish") {
                std::set<std::string> except;
                // The list names the variants let off, not those bound: ["ja"] lets Japanese
                // translate the message while the others keep the English text, and [] binds them
                // all.
                if (readVariantList(key, "keepEnglish", value, &except))
                    decl.keepEnglishExcept = except;
            } else if (rule == "sameAs") {
                SameAs sameAs;
                if (!value.is_object() || !value.contains("key") || !value["key"].is_string()) {
                    declError(key, QStringLiteral("\"sameAs\" must name a \"key\", not %1").arg(show(value)));
                    continue;
                }
                sameAs.key = value["key"].get<std::string>();
                // The odd rule name closes and reopens the quotes of the report, which then reads
                // "sameAs" "except". A faulty list drops the whole "sameAs" rule, not just its
                // exceptions.
                if (value.contains("except") && !readVariantList(key, "sameAs\" \"except", value["except"], &sameAs.except))
                    continue;
                decl.sameAs = sameAs;
            } else if (rule == "contains") {
                readPerVariant(key, "contains", value, [&](const std::string &variant, const Json &list) {
                    if (!list.is_array())
                        return false;
                    QStringList texts;
                    for (const Json &t : list) {
                        if (!t.is_string())
                            return false;
                        texts << q(t.get<std::string>());
                    }
                    decl.contains[variant] = texts;
                    return true;
                });
            } else if (rule == "endsWith") {
                readPerVariant(key, "endsWith", value, [&](const std::string &variant, const Json &end) {
                    if (!end.is_string())
                        return false;
                    decl.endsWith[variant] = q(end.get<std::string>());
                    return true;
                });
            } else if (rule == "trimmed") {
                if (value.is_boolean())
                    decl.trimmed = value.get<bool>();
                else
                    declError(key, QStringLiteral("\"trimmed\" must be true or false, not %1").arg(show(value)));
            } else if (rule == "lineCount") {
                // The range is tested on 64 bits before the value is narrowed to int, so 1 to 999
                // are the accepted line counts.
                if (value.is_number_integer() && value.get<std::int64_t>() > 0 && value.get<std::int64_t>() < 1000)
                    decl.lineCount = value.get<int>();
                else
                    declError(key, QStringLiteral("\"lineCount\" must be a whole number above 0, not %1").arg(show(value)));
            } else {
                declError(key, QStringLiteral("has the unknown rule \"%1\"").arg(q(rule)));
            }
        }
        // What texts must show is what they are given less what they leave out: the parameters a
        // and b with b unused leave a. For a plural message this is count or nothing.
        decl.shown = params - decl.unused;
        return decl;
    }

    // The message a variant shows from its own file (Simplified Chinese also
    // from the Traditional one), or null.
    const Json *own(const std::string &variant, const std::string &key) const
    {
        // Looks in the variant's own file first. For zh_SG the second name tried is "zh"; for any
        // other variant it is empty and skipped.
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
        // at() would throw without an English file; run() has returned before this when there is
        // none.
        const Json &english = m_docs.at("en");
        for (const auto &[key, value] : doc.items()) {
            const auto decl = m_decls.find(key);
            if (decl == m_decls.end()) {
                error(variant, key, QStringLiteral("is not a declared message"));
                continue;
            }
            // The English text goes along as a pointer, null when English lacks the key, in which
            // case the check for kept English texts is passed over.
            checkMessage(variant, key, decl->second, value, english.contains(key) ? &english.at(key) : nullptr);
        }
        // Simplified Chinese shows the Traditional text of a message it does
        // not hold, which must then meet the Simplified rules (fixed texts,
        // texts kept in English, endings, ...).
        if (variant == "zh_SG" && m_docs.contains("zh")) {
            for (const auto &[key, value] : m_docs.at("zh").items()) {
                const auto decl = m_decls.find(key);
                // Keys zh_SG holds itself were checked above, and undeclared ones are reported
                // when "zh" has its own turn.
                if (doc.contains(key) || decl == m_decls.end())
                    continue;
                // Findings go under zh_SG although the text stands in the zh file: the same text
                // may be right there and wrong here.
                checkMessage(variant, key, decl->second, value, english.contains(key) ? &english.at(key) : nullptr);
            }
        }
        for (const std::string &key : m_order) {
            const Decl &decl = m_decls.at(key);
            // An absent message is a problem in English, or where a fixed text is demanded.
            // Otherwise it is an open translation and goes to the separate missing list.
            if (!own(variant, key)) {
                if (variant == "en")
                    error(variant, key, QStringLiteral("is missing: English holds every message"));
                else if (decl.fixed.contains(variant))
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
        // Comes first and ends the check on a mismatch, because the steps below read the value as
        // a text or as an object without asking again.
        if (decl.plural ? !value.is_object() : !value.is_string()) {
            error(variant, key,
                  decl.plural ? QStringLiteral("must be an object of plural forms") : QStringLiteral("must be a text"));
            return;
        }

        if (decl.plural) {
            checkPlural(variant, key, decl, value);
        } else {
            const QString text = q(value.get<std::string>());
            checkPlaceholders(variant, key, decl, text, QString());
            checkText(variant, key, decl, text);
        }

        if (const auto fixed = decl.fixed.find(variant); fixed != decl.fixed.end() && !sameMessage(fixed->second, value))
            error(variant, key, QStringLiteral("is %1 but must be %2").arg(show(value), show(fixed->second)));
        // With the exceptions ["ja"] and the English text "Cancel", a German "Abbrechen" is
        // reported and a Japanese translation is not. English is skipped, being the text compared
        // with.
        if (variant != "en" && decl.keepEnglishExcept && !decl.keepEnglishExcept->contains(variant) && english
            && !sameMessage(*english, value))
            error(variant, key, QStringLiteral("must keep the English text %1").arg(show(*english)));
    }

    // Every parameter the key shows, each written whole, and no other.
    // `form` names the plural form checked, empty for a text.
    void checkPlaceholders(const std::string &variant, const std::string &key, const Decl &decl, const QString &text,
                           const QString &form)
    {
        const QString where = form.isEmpty() ? QString() : QStringLiteral("form %1 ").arg(form);
        const Scan scan = scanPlaceholders(text);
        for (const QString &piece : scan.broken)
            error(variant, key, QStringLiteral("%1has a broken placeholder: a stray brace in \"%2\"").arg(where, piece));
        // Parameters declared as unused are taken out here because they get their own report
        // below; otherwise one name would be reported twice.
        const QSet<QString> foreign = scan.names - decl.shown - decl.unused;
        if (!foreign.isEmpty())
            error(variant, key,
                  QStringLiteral("%1uses %2, but its parameters are %3").arg(where, joined(foreign), joined(decl.shown)));
        if (const QSet<QString> hidden = scan.names & decl.unused; !hidden.isEmpty())
            error(variant, key, QStringLiteral("%1uses %2, which the key's texts leave out").arg(where, joined(hidden)));
        // A plural form may leave out {count} where it serves one number only
        // (checked apart); every text shows every parameter it is given.
        if (!decl.plural) {
            if (const QSet<QString> dropped = decl.shown - scan.names; !dropped.isEmpty())
                error(variant, key, QStringLiteral("drops %1").arg(joined(dropped)));
        }
    }

    void checkPlural(const std::string &variant, const std::string &key, const Decl &decl, const Json &value)
    {
        // The names go into `forms` for comparing sets, and the texts into `message` at the index
        // of their form, so that the counts showing each form can be worked out below. A bad form
        // is left out of both and the remaining ones are still checked.
        QSet<QString> forms;
        Message message;
        for (const auto &[form, text] : value.items()) {
            const std::optional<PluralForm> f = pluralFormFromName(q(form));
            if (!f || !text.is_string()) {
                error(variant, key, QStringLiteral("has a bad plural form \"%1\"").arg(q(form)));
                continue;
            }
            forms << q(form);
            message.forms[static_cast<int>(*f)] = q(text.get<std::string>());
            checkPlaceholders(variant, key, decl, q(text.get<std::string>()), q(form));
        }
        if (!forms.contains(QStringLiteral("other"))) {
            error(variant, key, QStringLiteral("has no \"other\" form"));
            return;
        }
        // Forms foreign to the language are reported first, and the declared list is compared when
        // there are none, so one surplus form does not bring two reports. That list must match
        // exactly: with one and other declared, a message holding other alone is reported too.
        if (const QSet<QString> foreign = forms - languageForms(q(variant)); !foreign.isEmpty())
            error(variant, key, QStringLiteral("has the form %1, which the language never shows (it takes %2)")
                                    .arg(joined(foreign), joined(languageForms(q(variant)))));
        else if (const QSet<QString> *expected = ruleFor(decl.forms, variant); expected && forms != *expected)
            error(variant, key,
                  QStringLiteral("has the plural forms %1; the language gives %2").arg(joined(forms), joined(*expected)));
        if (decl.unit)
            return;
        // A form that the language picks for several numbers must show which.
        for (int i = 0; i < kPluralFormCount; ++i) {
            const auto &text = message.forms[i];
            if (!text || scanPlaceholders(*text).names.contains(QStringLiteral("count")))
                continue;
            const QList<qint64> counts = countsShowing(q(variant), message, PluralForm(i));
            // An English "One server" is shown for 1 alone and may do without the number. The
            // Russian form one also serves 21 and 31, so without {count} it is reported with "1,
            // 21, 31". A form that no whole count picks passes as well.
            if (counts.size() < 2)
                continue;
            QStringList numbers;
            for (const qint64 n : counts)
                numbers << QString::number(n);
            error(variant, key,
                  QStringLiteral("form %1 lacks {count}, but the language shows it for %2 and more")
                      .arg(pluralFormName(PluralForm(i)), numbers.join(QStringLiteral(", "))));
        }
    }

    void checkText(const std::string &variant, const std::string &key, const Decl &decl, const QString &text)
    {
        // Every listed piece must occur, in any place and order, with case respected. An empty
        // list for one variant frees it from the "*" list, as ruleFor takes the closer entry.
        if (const QStringList *subs = ruleFor(decl.contains, variant)) {
            for (const QString &s : *subs) {
                if (!text.contains(s))
                    error(variant, key, QStringLiteral("must contain \"%1\"").arg(s));
            }
        }
        if (const QString *end = ruleFor(decl.endsWith, variant); end && !text.endsWith(*end))
            error(variant, key, QStringLiteral("must end with \"%1\"").arg(*end));
        // trimmed() strips line breaks and tabs as well as blanks, so a text ending in a line
        // break fails here too.
        if (decl.trimmed && text != text.trimmed())
            error(variant, key, QStringLiteral("must not begin or end with a blank"));
        // Lines are counted as breaks plus one: "a\nb" has 2, a text without a break has 1, and a
        // break at the very end adds another line.
        if (decl.lineCount && text.count(u'\n') + 1 != *decl.lineCount)
            error(variant, key, QStringLiteral("must have %1 lines").arg(*decl.lineCount));
    }

    // Two messages that read the same in every language but the listed ones;
    // checked where the variant holds both.
    void checkSameAs(const std::string &variant, const std::string &key, const Decl &decl)
    {
        if (!decl.sameAs || decl.sameAs->except.contains(variant))
            return;
        // Both sides come from own(), so zh_SG is judged by the Traditional texts it falls back
        // on. When either is absent there is nothing to compare.
        const Json *a = own(variant, key);
        const Json *b = own(variant, decl.sameAs->key);
        if (a && b && !sameMessage(*a, *b))
            error(variant, key, QStringLiteral("must read as \"%1\" does: %2").arg(q(decl.sameAs->key), show(*b)));
    }
};

} // namespace

// The colon and blank belong to the match, so "zh" does not collect the lines of "zh_SG". Faults
// in messages.json are handed to each variant, since they bear on all of them. Lines with another
// start, such as "xx.json: " for a file outside the language list, belong to no variant and appear
// in the full list alone.
QStringList ValidationReport::errorsOf(const QString &variant) const
{
    const QString own = variant + QStringLiteral(": ");
    QStringList out;
    for (const QString &e : errors) {
        if (e.startsWith(own) || e.startsWith(QLatin1String("messages.json: ")))
            out << e;
    }
    return out;
}

// Returns bare keys: "de: title" becomes "title" when asked for de.
QStringList ValidationReport::missingOf(const QString &variant) const
{
    const QString own = variant + QStringLiteral(": ");
    QStringList out;
    for (const QString &m : missing) {
        if (m.startsWith(own))
            out << m.mid(own.size());
    }
    return out;
}

// Works on bytes alone, without touching the disk; `variants` maps a variant name to the text of
// its file. The Validator lives outside the try block, so findings made before an exception are
// still returned.
ValidationReport validateCatalogue(const QByteArray &declarations, const QMap<QString, QByteArray> &variants)
{
    Validator v;
    try {
        v.run(declarations, variants);
    } catch (const std::exception &e) {
        // Every rule is checked before it is applied; reaching this is a
        // fault of the validator, still reported rather than thrown.
        v.report.errors << QStringLiteral("validator: stopped by %1").arg(QString::fromUtf8(e.what()));
    }
    return v.report;
}

// Faults of the folder itself do not stop the check: whatever could be read is validated, and the
// folder's faults are put in front of the findings about the contents.
ValidationReport validateCatalogueDir(const QString &path)
{
    const QDir dir(path);
    // Returns false and leaves `out` untouched when the file cannot be opened.
    auto read = [&](const QString &name, QByteArray *out) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            return false;
        *out = f.readAll();
        return true;
    };
    ValidationReport missingFiles;
    QByteArray declarations;
    // After a failed read the declarations stay empty, and empty text is no JSON object, so
    // validateCatalogue stops at its first step and adds its own report.
    if (!read(QStringLiteral("messages.json"), &declarations))
        missingFiles.errors << QStringLiteral("messages.json: cannot be read in %1").arg(path);
    QMap<QString, QByteArray> variants;
    for (const QString &variant : variantNames()) {
        QByteArray text;
        // A variant without a file is not passed on, so it shows one problem here and no missing
        // messages, rather than every message as missing.
        if (read(variant + QStringLiteral(".json"), &text))
            variants.insert(variant, text);
        else
            missingFiles.errors << QStringLiteral("%1: the file %1.json is missing").arg(variant);
    }
    const QStringList extra = dir.entryList({QStringLiteral("*.json")}, QDir::Files);
    for (const QString &file : extra) {
        // Takes off the five characters of ".json", which the name filter guarantees: "de.json"
        // gives "de".
        const QString name = file.chopped(5);
        if (name != QLatin1String("messages") && !variantNames().contains(name))
            missingFiles.errors << QStringLiteral("%1: not a variant of the language list").arg(file);
    }
    ValidationReport report = validateCatalogue(declarations, variants);
    report.errors = missingFiles.errors + report.errors;
    return report;
}

// The head line ends like "1 problem, 3 of 240 messages missing", where the total is the number of
// declared messages. The two lists follow when they have entries, so a complete variant gives a
// single line.
QString describeVariant(const ValidationReport &report, const QString &variant)
{
    const QStringList errors = report.errorsOf(variant);
    const QStringList missing = report.missingOf(variant);
    QString out = QStringLiteral("%1 (%2): %3 %4, %5 of %6 messages missing\n")
                      .arg(variant, nativeLanguageName(variant))
                      .arg(errors.size())
                      .arg(errors.size() == 1 ? QStringLiteral("problem") : QStringLiteral("problems"))
                      .arg(missing.size())
                      .arg(report.messageCount);
    if (!errors.isEmpty()) {
        out += QStringLiteral("Problems:\n");
        for (const QString &e : errors)
            out += QStringLiteral("  ") + e + u'\n';
    }
    if (!missing.isEmpty()) {
        out += QStringLiteral("Missing (English shows):\n");
        for (const QString &key : missing)
            out += QStringLiteral("  ") + key + u'\n';
    }
    return out;
}

// The widths follow the heading: 7 to the left for the variant, then 9 and 8 to the right, so
// numbers end under the last letter of their column. A fault in messages.json is counted in each
// row, so the rows may add up to more than the number of problems in the report.
QString summarizeVariants(const ValidationReport &report)
{
    QString out = QStringLiteral("variant  problems  missing\n");
    for (const QString &variant : variantNames()) {
        out += QStringLiteral("%1 %2 %3\n")
                   .arg(variant, -7)
                   .arg(report.errorsOf(variant).size(), 9)
                   .arg(report.missingOf(variant).size(), 8);
    }
    return out;
}

} // namespace l10n
