/*
 * Swaps remote rule sets of a configuration document for files in a local folder, and keeps a map
 * of file names to URLs in the preferences. rewriteRuleSets drives the swap: it asks for the
 * folder, lists the remote entries with usable names, waits for the seeding of missing files and
 * only then rewrites the entries whose file passes the header check. An entry without such a file
 * stays remote. Names from a document and names from the stored map go through the same
 * isValidFileName check. The directory source, the seed root and the running seeding sit in one
 * state object shared by all callers.
 */
#include "clienterror.h"
#include "rulesethelper.h"

#include "async.h"
#include "preferences.h"
#include "rulesetdirectory.h"
#include "rulesetfiles.h"
#include "storagekeys.h"
#include "logcategories.h"

#include <QDir>
#include <QFile>
#include <QUrl>

namespace {

struct RuleSetState
{
    RuleSetHelper::DirectorySource directorySource;
    QString seedRoot;
    Async::SingleFlight<bool> seeding;
};

// Built on the first call and kept until the program ends, so a source or seed root that was set
// stays in force for later calls.
RuleSetState &ruleSetState()
{
    static RuleSetState state;
    return state;
}

const QString kDefaultSeedRoot = QStringLiteral(":/") + QLatin1String(RuleSetHelper::kSeedFolder);

// Compares plain ASCII ranges on purpose: QChar::isLetterOrNumber would also let letters and
// digits of other scripts through.
bool isNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.' || u == u'_'
           || u == u'-';
}

// The member `key` is the (non-empty) text `text`.
bool hasStringMember(const Json &object, std::string_view key, std::string_view text)
{
    return JsonRead::textView(JsonRead::find(object, key)) == text;
}

// The `rule_set` array of the document's `route`, or none.
Json *ruleSetArray(Json &document)
{
    if (!document.is_object())
        return nullptr;
    const auto route = document.find("route");
    if (route == document.end() || !route->is_object())
        return nullptr;
    const auto sets = route->find("rule_set");
    if (sets == route->end() || !sets->is_array())
        return nullptr;
    return &*sets;
}

// The cast lets both overloads share one lookup. The other overload only searches and changes
// nothing, so a const document stays unchanged.
const Json *ruleSetArray(const Json &document)
{
    return ruleSetArray(const_cast<Json &>(document));
}

void logRewriteFailure(const std::exception &e)
{
    qCWarning(lcVpn).noquote() << QStringLiteral("RuleSetHelper.rewriteRuleSets failed: ") + ClientError::describe(e);
}

} // namespace

// Types held across a wait in the coroutines below: named, so that their
// frames do not hold types local to this file.
namespace RuleSetRewrite {

// Remembers an entry by its position in the array. The position stays right because
// pointToLocalCopies edits entries in place and neither adds nor removes one.
struct Candidate
{
    std::size_t index;
    QString name;
};

// The fixed true only gives SingleFlight<bool> a value to hand to its callers; it does not say
// that a seed was copied.
QCoro::Task<bool> seedAndReport(QString directory, QStringList names)
{
    co_await RuleSetHelper::seedRuleSets(directory, names);
    co_return true;
}

// The remote entries with a usable file name, in document order.
QList<Candidate> remoteCandidates(const Json &document)
{
    QList<Candidate> candidates;
    try {
        const Json *sets = ruleSetArray(document);
        for (std::size_t i = 0; sets && i < sets->size(); ++i) {
            const Json &entry = (*sets)[i];
            if (!entry.is_object() || !hasStringMember(entry, "type", "remote"))
                continue;
            if (const std::optional<QString> name = RuleSetHelper::ruleSetFileName(entry))
                candidates.append({i, *name});
        }
    } catch (const std::exception &e) {
        logRewriteFailure(e);
        // A half-built list is dropped, so after an error rewriteRuleSets returns the document
        // unchanged.
        candidates.clear();
    }
    return candidates;
}

// Turns the candidates whose local copy is valid into local rule sets.
void pointToLocalCopies(Json &document, const QList<Candidate> &candidates, const QString &directory)
{
    // Each entry is changed on its own, so when an error ends the loop, the entries already
    // rewritten stay local and the later ones stay remote.
    try {
        Json *sets = ruleSetArray(document);
        for (const Candidate &candidate : candidates) {
            if (!sets || candidate.index >= sets->size())
                break;
            // The file is checked here, after the seeding, because seeding reports no failures. A
            // name whose copy is still missing or broken keeps its remote entry.
            if (!RuleSetHelper::hasValidRuleSetFile(RuleSetHelper::localFilePath(directory, candidate.name)))
                continue;
            Json &entry = (*sets)[candidate.index];
            entry["type"] = "local";
            // The path is relative: a candidate "geo.srs" becomes "rules/geo.srs", whatever the
            // absolute folder is.
            entry["path"] = (QLatin1String(RuleSetHelper::kConfigFolder) + QLatin1Char('/') + candidate.name).toStdString();
            entry.erase("url");
            entry.erase("download_detour");
            entry.erase("update_interval");
        }
    } catch (const std::exception &e) {
        logRewriteFailure(e);
    }
}

// The call passes copies of both members into the coroutine, so the running task does not depend
// on the lifetime of this object.
struct StartSeeding
{
    QString directory;
    QStringList names;
    QCoro::Task<bool> operator()() const { return seedAndReport(directory, names); }
};

} // namespace RuleSetRewrite

bool RuleSetHelper::isValidFileName(QStringView name)
{
    // [A-Za-z0-9][A-Za-z0-9._-]{0,95}\.srs, and never "..".
    static constexpr QLatin1StringView suffix(".srs");
    // Five is the shortest possible name, one character plus ".srs", so a bare ".srs" fails. The
    // longest is 1 + 95 + 4 = 100 characters, which is kMaxNameLength.
    if (name.size() < 5 || name.size() > kMaxNameLength || !name.endsWith(suffix))
        return false;
    const QChar first = name.front();
    // After isNameChar only letters, digits and three signs are left; ruling out the signs means
    // that a name like ".geo.srs" or "-geo.srs" is refused.
    if (!isNameChar(first) || first == u'.' || first == u'_' || first == u'-')
        return false;
    for (QChar c : name) {
        if (!isNameChar(c))
            return false;
    }
    // The loop above accepts single dots, so "a..srs" gets this far and is refused only here.
    return !name.contains(QLatin1StringView(".."));
}

std::optional<QString> RuleSetHelper::fileNameOfUrl(const QString &url)
{
    if (url.isEmpty())
        return std::nullopt;
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return std::nullopt;
    // Split the encoded path, so that an encoded separator stays inside its
    // segment (and makes the name invalid) instead of making a new one.
    const QString path = parsed.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        return std::nullopt;
    // For the path "/x/a%2Fb.srs" the segment is "a%2Fb.srs", which decodes to "a/b.srs" and fails
    // on the slash. A path ending in a slash gives an empty segment, which fails too.
    const QString segment = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(segment.toLatin1()));
    if (!isValidFileName(name))
        return std::nullopt;
    return name;
}

std::optional<QString> RuleSetHelper::ruleSetFileName(const Json &entry)
{
    if (!entry.is_object())
        return std::nullopt;
    const auto url = entry.find("url");
    // The type check must come before get_ref below, which throws when the value is not a string.
    if (url == entry.end() || !url->is_string())
        return std::nullopt;
    return fileNameOfUrl(QString::fromStdString(url->get_ref<const std::string &>()));
}

bool RuleSetHelper::isRuleSetFile(QByteArrayView leading)
{
    return leading.size() >= 4 && leading.startsWith(QByteArrayView("SRS"));
}

bool RuleSetHelper::hasValidRuleSetFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Only the first four bytes are looked at, so a damaged body goes unnoticed here. A shorter
    // file gives fewer bytes and fails the size check.
    const QByteArray leading = file.read(4);
    return isRuleSetFile(leading);
}

QString RuleSetHelper::localFilePath(const QString &directory, const QString &name)
{
    // Callers rely on the empty result: hasValidRuleSetFile answers false for it, and seedRuleSets
    // skips the name.
    if (directory.isEmpty() || !isValidFileName(name))
        return QString();
    return QDir::cleanPath(QDir(directory).filePath(name));
}

RuleSetUrlMap RuleSetHelper::collectRuleSetUrls(const Json &document)
{
    RuleSetUrlMap urls;
    const Json *sets = ruleSetArray(document);
    if (!sets)
        return urls;
    for (const Json &entry : *sets) {
        const std::optional<QString> name = ruleSetFileName(entry);
        if (!name)
            continue;
        // The URL is known to be a string here, since ruleSetFileName gave a name. When two
        // entries give the same name, the later URL wins in the earlier place.
        urls.set(*name, QString::fromStdString(entry.at("url").get<std::string>()));
    }
    return urls;
}

void RuleSetHelper::saveRuleSetUrls(const RuleSetUrlMap &urls)
{
    if (urls.isEmpty())
        return;
    Preferences::instance().setString(StorageKeys::ruleSetUrlsJson(), JsonText::toQString(urls.toJson()));
}

RuleSetUrlMap RuleSetHelper::loadRuleSetUrls()
{
    RuleSetUrlMap urls;
    const std::optional<QString> text = Preferences::instance().getString(StorageKeys::ruleSetUrlsJson());
    if (!text || text->isEmpty())
        return urls;
    const std::optional<Json> stored = JsonText::parse(text->toUtf8(), 4);
    if (!stored || !stored->is_object())
        return urls;
    for (const auto &[key, value] : stored->items()) {
        if (!value.is_string())
            continue;
        const QString name = QString::fromStdString(key);
        const QString url = QString::fromStdString(value.get<std::string>());
        // The stored map is outside data too: its names are checked again.
        if (isValidFileName(name) && !url.isEmpty())
            urls.set(name, url);
    }
    return urls;
}

QCoro::Task<Json> RuleSetHelper::rewriteRuleSets(Json document)
{
    // The waits stay outside of try blocks: the work between them is done by
    // plain functions that catch their own errors.
    const Json *sets = ruleSetArray(document);
    // Leaves before the folder is asked for, so a document without rule sets causes no wait.
    if (!sets || sets->empty())
        co_return document;
    const std::optional<QString> directory = co_await ruleSetDirectory();
    if (!directory || directory->isEmpty())
        co_return document;
    const QList<RuleSetRewrite::Candidate> candidates = RuleSetRewrite::remoteCandidates(document);
    if (candidates.isEmpty())
        co_return document;
    QStringList names;
    for (const RuleSetRewrite::Candidate &candidate : candidates)
        names.append(candidate.name);
    // Must finish before the entries are rewritten, or a copy that is just being seeded would be
    // missed and its entry left remote.
    co_await prepareRuleSetsOnce(*directory, names);
    RuleSetRewrite::pointToLocalCopies(document, candidates, *directory);
    co_return document;
}

QCoro::Task<> RuleSetHelper::prepareRuleSetsOnce(QString directory, QStringList names)
{
    // A named object: GCC 12 destroys aggregate temporaries inside a co_await
    // expression twice.
    const RuleSetRewrite::StartSeeding start{directory, names};
    co_await ruleSetState().seeding.run(start);
}

QCoro::Task<> RuleSetHelper::seedRuleSets(QString directory, QStringList names)
{
    const QString root = seedRoot();
    for (const QString &name : std::as_const(names)) {
        const QString target = localFilePath(directory, name);
        // A valid copy is never overwritten by a seed, so a fresher download survives. This also
        // makes a name listed twice harmless: the second pass finds the file from the first.
        if (target.isEmpty() || hasValidRuleSetFile(target))
            continue;
        QFile asset(root + QLatin1Char('/') + name);
        // A name without a seed is normal and must not stop the names after it.
        if (!asset.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = asset.read(kMaxBodyBytes);
        if (bytes.isEmpty())
            continue;
        RuleSetFiles::replaceWith(target, QStringLiteral(".seed"), bytes);
    }
    // Nothing is awaited in this function; this statement is what makes it a coroutine.
    co_return;
}

void RuleSetHelper::setDirectorySource(DirectorySource source)
{
    ruleSetState().directorySource = std::move(source);
}

QCoro::Task<std::optional<QString>> RuleSetHelper::ruleSetDirectory()
{
    // Works on a copy, so that a setDirectorySource call during the wait cannot destroy the
    // function that is still running.
    const DirectorySource source = ruleSetState().directorySource;
    if (source) {
        std::optional<QString> directory = co_await source();
        co_return directory;
    }
    std::optional<QString> directory = co_await RuleSetDirectory::ask();
    co_return directory;
}

void RuleSetHelper::setSeedRoot(const QString &root)
{
    ruleSetState().seedRoot = root;
}

QString RuleSetHelper::seedRoot()
{
    const QString &root = ruleSetState().seedRoot;
    return root.isEmpty() ? kDefaultSeedRoot : root;
}
