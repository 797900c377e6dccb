#include "applocalizations.h"

#include "appsettings.h"
#include "localeresolution.h"
#include "messages.h"
#include "plural.h"
#include "variantcatalogue.h"

#include <QJSEngine>
#include <QLocale>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcL10n)

using namespace l10n;

AppLocalizations::AppLocalizations(QObject *parent)
    : QObject(parent)
{
    setVariant(QStringLiteral("en"));
}

AppLocalizations::AppLocalizations(AppLocalizations *source)
    : m_source(source)
{
    applyVariant(source->localeName());
    connect(source, &AppLocalizations::languageChanged, this, [this] { applyVariant(m_source->localeName()); });
}

AppLocalizations::~AppLocalizations() = default;

AppLocalizations *AppLocalizations::instance()
{
    static AppLocalizations *const catalogue = new AppLocalizations;
    return catalogue;
}

AppLocalizations *AppLocalizations::create(QQmlEngine *, QJSEngine *)
{
    // Each engine gets its own copy (its JavaScript functions belong to that
    // engine), which the engine owns and which follows the one catalogue.
    return new AppLocalizations(instance());
}

bool AppLocalizations::rightToLeft() const
{
    return isRightToLeft(m_localeName);
}

QStringList AppLocalizations::supportedLocaleNames() const
{
    return variantNames();
}

bool AppLocalizations::setVariant(const QString &variantName)
{
    return m_source ? m_source->setVariant(variantName) : applyVariant(variantName);
}

bool AppLocalizations::applyVariant(const QString &variantName)
{
    if (!variantNames().contains(variantName))
        return false;
    if (variantName == m_localeName)
        return true;

    // Simplified Chinese falls back to Traditional, every variant to English.
    std::vector<std::shared_ptr<const VariantCatalogue>> chain{VariantCatalogue::builtIn(variantName)};
    if (variantName == QLatin1String("zh_SG"))
        chain.push_back(VariantCatalogue::builtIn(QStringLiteral("zh")));
    if (variantName != QLatin1String("en"))
        chain.push_back(VariantCatalogue::builtIn(QStringLiteral("en")));

    const int count = static_cast<int>(messageDecls().size());
    std::vector<const Message *> resolved(count, nullptr);
    std::vector<QString> writtenIn(count);
    for (int id = 0; id < count; ++id) {
        for (const auto &catalogue : chain) {
            if (const Message *m = catalogue->find(id)) {
                resolved[id] = m;
                writtenIn[id] = catalogue->variantName();
                break;
            }
        }
    }
    m_chain = std::move(chain);
    m_resolved = std::move(resolved);
    m_writtenIn = std::move(writtenIn);
    m_localeName = variantName;
    if (!m_source)
        qCInfo(lcL10n).noquote() << "Language variant" << variantName;
    emit languageChanged();
    return true;
}

void AppLocalizations::useLanguage(const QString &tag)
{
    if (tag.trimmed().isEmpty())
        usePreferredLocales(QLocale::system().uiLanguages());
    else
        usePreferredLocales({tag});
}

void AppLocalizations::usePreferredLocales(const QStringList &tags)
{
    setVariant(resolveVariant(tags));
}

QString AppLocalizations::nativeLanguageName(const QString &variantName) const
{
    return l10n::nativeLanguageName(variantName);
}

const Message *AppLocalizations::messageAt(int id) const
{
    return id >= 0 && id < static_cast<int>(m_resolved.size()) ? m_resolved[id] : nullptr;
}

QString AppLocalizations::textAt(int id) const
{
    const Message *m = messageAt(id);
    return m ? m->text : QString::fromLatin1(messageDecls()[id].key);
}

QString AppLocalizations::formatAt(int id, std::initializer_list<Arg> args) const
{
    const Message *m = messageAt(id);
    if (!m)
        return QString::fromLatin1(messageDecls()[id].key);
    return substitute(m->text, [&](QStringView name) -> std::optional<QString> {
        for (const Arg &a : args) {
            if (name == QStringView(a.name))
                return a.value;
        }
        return std::nullopt;
    });
}

QString AppLocalizations::pluralAt(int id, qint64 count) const
{
    const Message *m = messageAt(id);
    if (!m)
        return QString::fromLatin1(messageDecls()[id].key);
    // A message shown from a fallback variant (English until the variant's
    // own text lands) has that language's forms, so its rules choose.
    const PluralForm form = selectPluralForm(m_writtenIn[id], *m, count);
    const QString number = QString::number(count);
    return substitute(*m->forms[static_cast<int>(form)], [&](QStringView name) -> std::optional<QString> {
        if (name == u"count")
            return number;
        return std::nullopt;
    });
}

QJSValue AppLocalizations::functionAt(int id) const
{
    if (const auto it = m_functions.constFind(id); it != m_functions.cend())
        return *it;
    QJSEngine *engine = qjsEngine(this);
    if (!engine)
        return {};
    // function (a, b, ...) -> textOf(key, {a: a, b: b, ...})
    static const QString maker = QStringLiteral(
        "(function (catalogue, key, names) { return function () { var args = {};"
        " for (var i = 0; i < names.length; ++i) args[names[i]] = arguments[i];"
        " return catalogue.textOf(key, args); }; })");
    const MessageDecl &decl = messageDecls()[id];
    QJSValue names = engine->newArray();
    quint32 n = 0;
    for (const ParamDecl &p : decl.params) {
        if (p.type != ParamType::Setting)
            names.setProperty(n++, QString::fromLatin1(p.name));
    }
    QJSValue function = engine->evaluate(maker).call(
        {engine->newQObject(const_cast<AppLocalizations *>(this)), QString::fromLatin1(decl.key), names});
    m_functions.insert(id, function);
    return function;
}

QString AppLocalizations::textOf(const QString &key, const QVariantMap &args) const
{
    const int id = messageIndex(key);
    if (id < 0)
        return key;
    const MessageDecl &decl = messageDecls()[id];
    if (decl.kind == MessageKind::Plural)
        return pluralAt(id, args.value(QStringLiteral("count")).toLongLong());
    const Message *m = messageAt(id);
    if (!m)
        return key;
    return substitute(m->text, [&](QStringView name) -> std::optional<QString> {
        for (const ParamDecl &p : decl.params) {
            if (name != QLatin1String(p.name))
                continue;
            switch (p.type) {
            case ParamType::Int:
                return QString::number(args.value(name.toString()).toLongLong());
            case ParamType::Text:
                return args.value(name.toString()).toString();
            case ParamType::Setting:
                return AppSettings::instance().string(QString::fromLatin1(p.setting));
            }
        }
        return std::nullopt;
    });
}
