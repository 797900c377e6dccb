#include "appsettings.h"

#include <QLoggingCategory>
#include <QFile>

#include <optional>

#include "logcategories.h"

const QHash<QString, QVariant> &AppSettings::defaults()
{
    static const QHash<QString, QVariant> values{
        {EndpointOverride, QString()},
        // The maker's primary API host, tried first during the first starts.
        {InitialEndpoint, QStringLiteral("https://api.lumvaren.com/v1")},
        // No access value is built in; an installation sets its own.
        {AccessValue, QString()},
        // Seed endpoints are "api." + label + "." + this.
        {SeedTld, QStringLiteral("com")},
        // Three seeds in priority order ("lumvaren1" to "lumvaren3").
        {FallbackSeeds, QStringList{QStringLiteral("bHVtdmFyZW4x"), QStringLiteral("bHVtdmFyZW4y"),
                                    QStringLiteral("bHVtdmFyZW4z")}},
        {SourceHosts, QStringList()},
        // Where discovery reads the seed list when the usual address fails:
        // a CDN trace page, a short link to the list's raw file, the raw file
        // itself, a CDN copy of it and five mirrors of the raw host (one
        // service, then a second service's main host and three sub-hosts).
        // The short link and the repository are the maker's own: a release
        // installs the ones the maker holds, since whoever holds them decides
        // which seed list counts as trusted.
        {TracePageUrl, QStringLiteral("https://www.cloudflare.com/cdn-cgi/trace")},
        {SignpostUrl, QStringLiteral("https://bit.ly/lumvaren-seeds")},
        {RawContentBase, QStringLiteral("https://raw.githubusercontent.com")},
        {CdnBase, QStringLiteral("https://cdn.jsdelivr.net")},
        {SourceMirrors, QStringList{QStringLiteral("https://ghproxy.net"), QStringLiteral("https://gh-proxy.com"),
                                    QStringLiteral("https://hk.gh-proxy.com"), QStringLiteral("https://cdn.gh-proxy.com"),
                                    QStringLiteral("https://edgeone.gh-proxy.com")}},
        {RepoOrg, QStringLiteral("tessary")},
        {RepoName, QStringLiteral("lumvaren-seeds")},
        {RepoBranch, QStringLiteral("main")},
        {RepoFile, QStringLiteral("seeds.txt")},
        // Resolved when the system cannot say whether a network is up.
        {DnsProbeHost, QStringLiteral("one.one.one.one")},
        {SupportEmail, QString()},
        {Website, QStringLiteral("https://lumvaren.example.invalid")},
        {CardProcessorHost, QString()},
        {PromoHint, QString()},
        {CurrencyChoice, QString()},
        {StoreStandIn, QString()},
        {ExtraCaFile, QString()},
        // "host:port" of an HTTP proxy every connection goes through; test
        // installations use it to reach the local backend under real names.
        {Proxy, QString()},
        {CoreSocket, QString()},
        // The service's domain under which every server zone has a host name
        // ("sg" is probed at "sg.<zone domain>").
        {ZoneDomain, QString()},
    };
    return values;
}

AppSettings::AppSettings() : m_values(defaults()), m_source(QStringLiteral("defaults")) {}

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView trimmedBlanks(QStringView s)
{
    while (!s.isEmpty() && isBlank(s.front()))
        s = s.mid(1);
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
    return s;
}

// The text inside double quotes that start at `from`, with its escapes
// resolved; `end` is set past the closing quote (or to the end when there is
// none).
QString quotedText(QStringView s, qsizetype from, qsizetype *end)
{
    QString out;
    qsizetype i = from + 1;
    for (; i < s.size() && s[i] != u'"'; ++i) {
        if (s[i] != u'\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        switch (s[++i].unicode()) {
        case u'n':
            out += u'\n';
            break;
        case u't':
            out += u'\t';
            break;
        case u'r':
            out += u'\r';
            break;
        default: // \\, \" and anything else stand for themselves
            out += s[i];
        }
    }
    *end = i < s.size() ? i + 1 : i;
    return out;
}

// A text value: the whole of it, or the inside of the double quotes that
// enclose it all.
QString textValue(QStringView raw)
{
    if (raw.size() >= 2 && raw.front() == u'"') {
        qsizetype end = 0;
        QString inside = quotedText(raw, 0, &end);
        if (end == raw.size())
            return inside;
    }
    return raw.toString();
}

// A list value: items split at commas outside double quotes, each trimmed
// (and unquoted); empty items are dropped.
QStringList listValue(QStringView raw)
{
    QStringList out;
    QString item;
    bool quoted = false;
    const auto finish = [&] {
        const QString text = quoted ? item : trimmedBlanks(item).toString();
        if (!text.isEmpty())
            out << text;
        item.clear();
        quoted = false;
    };
    for (qsizetype i = 0; i < raw.size();) {
        if (raw[i] == u',') {
            finish();
            ++i;
        } else if (raw[i] == u'"' && trimmedBlanks(item).isEmpty()) {
            qsizetype end = 0;
            item = quotedText(raw, i, &end);
            quoted = true;
            i = end;
            while (i < raw.size() && raw[i] != u',') // text after the closing quote is dropped
                ++i;
        } else {
            item += raw[i++];
        }
    }
    finish();
    return out;
}

} // namespace

AppSettings AppSettings::fromIni(const QString &iniPath)
{
    if (iniPath.isEmpty())
        return AppSettings();
    QFile file(iniPath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcFoundation) << "cannot read" << iniPath << "- using the defaults";
        return AppSettings();
    }
    return fromIniText(file.readAll(), iniPath);
}

AppSettings AppSettings::fromIniText(QByteArrayView text, const QString &source)
{
    AppSettings s;
    s.m_source = source;
    QString content = QString::fromUtf8(text);
    if (content.startsWith(QChar(0xFEFF)))
        content.remove(0, 1);
    QString group;
    int lineNumber = 0;
    for (QStringView line : QStringView(content).split(u'\n')) {
        ++lineNumber;
        if (line.endsWith(u'\r'))
            line.chop(1);
        line = trimmedBlanks(line);
        if (line.isEmpty() || line.front() == u';' || line.front() == u'#')
            continue;
        if (line.front() == u'[') {
            if (line.back() != u']') {
                qCWarning(lcFoundation).noquote() << "malformed group at line" << lineNumber << "of" << source;
                group = QStringLiteral("?"); // keys up to the next group are unknown
                continue;
            }
            group = trimmedBlanks(line.mid(1, line.size() - 2)).toString();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) {
            // The line itself may hold a secret: only its number is told.
            qCWarning(lcFoundation).noquote() << "malformed line" << lineNumber << "of" << source;
            continue;
        }
        const QString name = trimmedBlanks(line.left(eq)).toString();
        const QString key = group.isEmpty() ? name : group + QLatin1Char('/') + name;
        const QStringView raw = trimmedBlanks(line.mid(eq + 1));
        const auto known = defaults().constFind(key);
        if (known == defaults().cend()) {
            qCWarning(lcFoundation) << "unknown key" << key << "in" << source;
            if (!s.m_unknown.contains(key))
                s.m_unknown << key;
            continue;
        }
        if (known->metaType().id() == QMetaType::QStringList)
            s.m_values.insert(key, listValue(raw));
        else
            s.m_values.insert(key, textValue(raw));
    }

    const QString endpoint = s.string(EndpointOverride);
    if (!endpoint.isEmpty()) {
        const QUrl url(endpoint, QUrl::StrictMode);
        if (const QString problem = endpointProblem(url); !problem.isEmpty()) {
            qCWarning(lcFoundation).noquote() << "endpoint override refused:" << problem
                                            << "- the built-in endpoint is used";
            s.m_values.insert(QString::fromLatin1(EndpointOverride), defaults().value(QString::fromLatin1(EndpointOverride)));
        }
    }
    return s;
}

QString AppSettings::endpointProblem(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("not an address with a host");
    if (url.scheme() != QLatin1String("https"))
        return QStringLiteral("not https");
    if (!url.userInfo().isEmpty())
        return QStringLiteral("it carries user info");
    if (url.hasQuery())
        return QStringLiteral("it carries a query");
    if (url.hasFragment())
        return QStringLiteral("it carries a fragment");
    return QString();
}

QString AppSettings::addressForLog(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

AppSettings AppSettings::fromEnvironment()
{
    return fromIni(qEnvironmentVariable(EnvironmentVariable));
}

namespace {
std::optional<AppSettings> &processSettings()
{
    static std::optional<AppSettings> s;
    return s;
}
} // namespace

const AppSettings &AppSettings::instance()
{
    auto &s = processSettings();
    if (!s)
        s = fromEnvironment();
    return *s;
}

void AppSettings::setInstance(const AppSettings &settings)
{
    processSettings() = settings;
}

QVariant AppSettings::value(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend()) {
        qCWarning(lcFoundation) << "no such setting" << key;
        return {};
    }
    return *it;
}

QStringList AppSettings::list(const QString &key) const
{
    const QVariant v = value(key);
    if (v.metaType().id() == QMetaType::QStringList)
        return v.toStringList();
    const QString s = v.toString();
    return s.isEmpty() ? QStringList() : s.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

void AppSettings::set(const QString &key, const QVariant &value)
{
    m_values.insert(key, value);
}
