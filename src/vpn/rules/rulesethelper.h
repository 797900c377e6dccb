#pragma once

#include "json.h"
#include "ruleseturlmap.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// The local copies of the configuration's rule sets, kept in the core's
// rule-set folder: their file names, the check that a file is a rule set, the
// rewrite of remote rule sets to their local copies, the first copies from the
// seeds shipped with the app and the URL map kept in the preferences (the
// download of fresh copies is RuleSetDownload's).
//
// A file name comes from the last path segment of the rule set's URL and is
// used only when it is a plain name of letters, digits, ".", "_" and "-"
// ending in ".srs" (no separators, no ".."); the file is always the name
// inside the rule-set folder. Files are replaced by writing a temporary file
// beside them (".seed" or ".new" appended) and renaming it over the old one.
class RuleSetHelper
{
public:
    RuleSetHelper() = delete;

    // The configuration names a local rule set relative to the core's home.
    static constexpr const char *kConfigFolder = "rules";
    // Seeds are application assets under this folder.
    static constexpr const char *kSeedFolder = "assets/rules";

    static constexpr int kMaxNameLength = 100;
    static constexpr qint64 kMaxBodyBytes = 32 * 1024 * 1024;
    static constexpr int kMaxEntityTagLength = 256;
    static constexpr int kMaxRedirects = 3;
    static constexpr std::chrono::hours kRefreshInterval{24};
    // The answer's head must come within this; the whole answer, body
    // included, within the transfer limit.
    static constexpr std::chrono::seconds kResponseTimeLimit{30};
    static constexpr std::chrono::seconds kTransferTimeLimit{300};

    // A name that may be used for a local file.
    static bool isValidFileName(QStringView name);
    // The local file name that a rule set's URL gives: its last path segment,
    // percent-decoded, when that is a valid name; absent otherwise.
    static std::optional<QString> fileNameOfUrl(const QString &url);
    // The same for a rule-set entry of the configuration (its "url").
    static std::optional<QString> ruleSetFileName(const Json &entry);

    // Leading bytes of a rule set: at least four, starting with "SRS".
    static bool isRuleSetFile(QByteArrayView leading);
    // The file exists, can be read and starts like a rule set.
    static bool hasValidRuleSetFile(const QString &path);
    // The file of `name` inside `directory`; empty for a name that is not
    // valid.
    static QString localFilePath(const QString &directory, const QString &name);

    // File name to URL for every rule-set entry with a usable URL, in
    // document order (the entry's type is not looked at).
    static RuleSetUrlMap collectRuleSetUrls(const Json &document);
    // Stores a map that is not empty; an empty one leaves the stored map.
    static void saveRuleSetUrls(const RuleSetUrlMap &urls);
    // The stored map; members whose name is not a valid file name or whose
    // URL is empty are dropped, and anything unreadable gives an empty map.
    static RuleSetUrlMap loadRuleSetUrls();

    // Turns every remote rule set whose local copy is valid into a local one
    // ("rules/<name>"), seeding missing copies first. Gives the document back
    // changed as far as it got; never throws.
    static QCoro::Task<Json> rewriteRuleSets(Json document);

    // Copies the seeds of `names` that have no valid local copy into
    // `directory`. Only one seeding runs at a time: a caller that comes while
    // one runs waits for that one, whatever names it was started with.
    static QCoro::Task<> prepareRuleSetsOnce(QString directory, QStringList names);
    static QCoro::Task<> seedRuleSets(QString directory, QStringList names);

    // Where the rule-set folder comes from: by default the core, asked once
    // per run (RuleSetDirectory::ask). Tests give their own; an empty source
    // restores the core.
    using DirectorySource = std::function<QCoro::Task<std::optional<QString>>()>;
    static void setDirectorySource(DirectorySource source);
    static QCoro::Task<std::optional<QString>> ruleSetDirectory();

    // The folder the seed assets are read from: ":/assets/rules" (the
    // embedded assets) unless a test sets another one; empty restores it.
    static void setSeedRoot(const QString &root);
    static QString seedRoot();
};
