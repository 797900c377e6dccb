/*
 * Holds the texts of the current language variant and gives them to C++ by message id and to QML
 * through JavaScript functions. setVariant() looks up each message once along a chain of fallback
 * variants and stores the result by id; the text, format and plural methods then only index these
 * tables. A QML call runs through a function made by functionAt(), then CatalogueCalls::text() and
 * textOf(), which checks the arguments and reads the same tables. The functions are cached for one
 * engine at a time, so create() has to name the engine before functionAt() can build one.
 */
#include "applocalizations.h"

#include "appsettings.h"
#include "localeresolution.h"
#include "messages.h"
#include "plural.h"
#include "variantcatalogue.h"

#include <QJSEngine>
#include <QLoggingCategory>

#include <cmath>
#include <limits>

#include "logcategories.h"

using namespace l10n;

namespace {

// What the JavaScript functions of the QML catalogue call. Only those
// functions hold it, so QML reaches a text only through a property that
// notifies on a language switch.
class CatalogueCalls : public QObject
{
    Q_OBJECT
public:
    // The catalogue is also the parent, which deletes this object along with itself, so
    // m_catalogue stays valid throughout.
    explicit CatalogueCalls(AppLocalizations *catalogue)
        : QObject(catalogue)
        , m_catalogue(catalogue)
    {
    }
    Q_INVOKABLE QString text(const QString &key, const QVariantMap &args) const { return m_catalogue->textOf(key, args); }

private:
    AppLocalizations *m_catalogue;
};

const QString kUnknownValue = QStringLiteral("?");

// Undefined from JavaScript arrives as an invalid variant and null as Nullptr. An empty string is
// not absent.
bool isAbsent(const QVariant &value)
{
    return !value.isValid() || value.typeId() == QMetaType::Nullptr;
}

// An integer parameter takes a whole number. A fraction shows its whole
// part; an absent value, anything but a number, and a number that is not
// finite or lies beyond 64 bits show nothing.
std::optional<qint64> readInteger(const QVariant &value, QLatin1String param, QString *fault)
{
    // The caller tells a clean value by *fault staying empty, so a case may set the fault and
    // still return a number. A bool is not listed and so counts as not a number.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return value.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // A value above the qint64 range would turn negative in the conversion.
        if (value.toULongLong() <= quint64(std::numeric_limits<qint64>::max()))
            return value.toLongLong();
        *fault = QStringLiteral("was given %1 for {%2}, too large to show").arg(value.toULongLong()).arg(param);
        return std::nullopt;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        const double whole = std::trunc(d);
        // 2^63 is the first double past the largest qint64.
        if (!std::isfinite(d)) {
            *fault = QStringLiteral("was given %1 for {%2}, not a finite number").arg(d).arg(param);
            return std::nullopt;
        }
        // The lower bound is exclusive because -2^63 itself fits a qint64; the cast below is
        // undefined for a value outside the range.
        if (whole >= 9223372036854775808.0 || whole < -9223372036854775808.0) {
            *fault = QStringLiteral("was given %1 for {%2}, too large to show").arg(d).arg(param);
            return std::nullopt;
        }
        // 2.7 returns 2 and -2.7 returns -2, both with a fault to log.
        if (whole != d)
            *fault = QStringLiteral("was given %1 for {%2}, not a whole number").arg(d).arg(param);
        return static_cast<qint64>(whole);
    }
    default:
        break;
    }
    *fault = isAbsent(value) ? QStringLiteral("was called without {%1}").arg(param)
                             : QStringLiteral("was given the %1 \"%2\" for {%3}, not a number")
                                   .arg(QString::fromLatin1(value.typeName()), value.toString(), param);
    return std::nullopt;
}

} // namespace

AppLocalizations::AppLocalizations()
    : m_calls(new CatalogueCalls(this))
{
    setVariant(QStringLiteral("en"));
}

AppLocalizations::~AppLocalizations() = default;

AppLocalizations *AppLocalizations::instance()
{
    static AppLocalizations *const catalogue = new AppLocalizations;
    return catalogue;
}

AppLocalizations *AppLocalizations::create(QQmlEngine *, QJSEngine *jsEngine)
{
    // The engine must not take the process-wide catalogue with it.
    AppLocalizations *catalogue = instance();
    QJSEngine::setObjectOwnership(catalogue, QJSEngine::CppOwnership);
    // The QML functions belong to the engine that asked last. The object's
    // own engine link is not used: once the first engine is gone it may
    // still name it.
    if (catalogue->m_functionsEngine != jsEngine) {
        // A QJSValue works only in the engine that made it, so the functions of the previous
        // engine cannot be kept.
        catalogue->m_functions.clear();
        catalogue->m_functionsEngine = jsEngine;
    }
    return catalogue;
}

bool AppLocalizations::rightToLeft() const
{
    return isRightToLeft(m_localeName);
}

bool AppLocalizations::hasCapitals() const
{
    return l10n::hasCapitals(m_localeName);
}

QStringList AppLocalizations::supportedLocaleNames() const
{
    return variantNames();
}

bool AppLocalizations::setVariant(const QString &variantName)
{
    // An unknown name leaves the current variant as it is and sends no signal.
    if (!variantNames().contains(variantName))
        return false;
    if (variantName == m_localeName)
        return true;

    // Simplified Chinese falls back to Traditional, every variant to English.
    std::vector<std::shared_ptr<const VariantCatalogue>> chain{VariantCatalogue::builtIn(variantName)};
    // zh_SG gives the chain zh_SG, zh, en; zh gives zh, en; en stands alone.
    if (variantName == QLatin1String("zh_SG"))
        chain.push_back(VariantCatalogue::builtIn(QStringLiteral("zh")));
    if (variantName != QLatin1String("en"))
        chain.push_back(VariantCatalogue::builtIn(QStringLiteral("en")));

    const int count = static_cast<int>(messageDecls().size());
    std::vector<const Message *> resolved(count, nullptr);
    std::vector<QString> writtenIn(count);
    for (int id = 0; id < count; ++id) {
        for (const auto &catalogue : chain) {
            // The first catalogue of the chain that has the message wins. An id found in none
            // keeps nullptr, and the lookups then show the key.
            if (const Message *m = catalogue->find(id)) {
                resolved[id] = m;
                writtenIn[id] = catalogue->variantName();
                break;
            }
        }
    }
    // The resolved pointers come from the catalogues that m_chain holds a share of, so these
    // members have to change together.
    m_chain = std::move(chain);
    m_resolved = std::move(resolved);
    m_writtenIn = std::move(writtenIn);
    m_localeName = variantName;
    qCInfo(lcL10n).noquote() << "Language variant" << variantName;
    // Sent last, because a directly connected slot, such as CountryNames::followLanguage(), reads
    // the new state during the emit.
    emit languageChanged();
    return true;
}

void AppLocalizations::useLanguage(const QString &tag)
{
    if (tag.trimmed().isEmpty())
        usePreferredLocales(systemPreferredLanguages());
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
    // The id must be an index of messageDecls(): the fallback to the key uses it unchecked.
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
    return pluralOf(id, count);
}

QString AppLocalizations::pluralOf(int id, std::optional<qint64> count) const
{
    const Message *m = messageAt(id);
    if (!m)
        return QString::fromLatin1(messageDecls()[id].key);
    // A message shown from a fallback variant (English until the variant's
    // own text lands) has that language's forms, so its rules choose.
    const PluralForm form = count ? selectPluralForm(m_writtenIn[id], *m, *count) : PluralForm::Other;
    // Without a usable count the text takes the Other form and shows "?" as its number.
    const QString number = count ? QString::number(*count) : kUnknownValue;
    // The form is dereferenced without a check, so a plural message must have its Other form and
    // whatever form selectPluralForm() picks.
    return substitute(*m->forms[static_cast<int>(form)], [&](QStringView name) -> std::optional<QString> {
        if (name == u"count")
            return number;
        return std::nullopt;
    });
}

void AppLocalizations::reportArgument(int id, const char *param, const QString &fault, const QString &shown) const
{
    const QString key = QString::fromLatin1(messageDecls()[id].key);
    // One warning per message and parameter, as a QML binding may run many times; a later,
    // different fault in the same place is not logged either.
    const QString seen = key + u'/' + QLatin1String(param);
    if (m_reported.contains(seen))
        return;
    m_reported.insert(seen);
    qCWarning(lcL10n).noquote() << QStringLiteral("Catalogue: \"%1\" %2; it shows \"%3\"").arg(key, fault, shown);
}

QJSValue AppLocalizations::functionAt(int id) const
{
    QJSEngine *engine = m_functionsEngine.data();
    if (!engine) { // no engine asked for the catalogue, or it is gone
        m_functions.clear();
        return {};
    }
    if (const auto it = m_functions.constFind(id); it != m_functions.cend())
        return *it;
    // m_calls serves every function built here, so the engine's garbage collector must not delete
    // it.
    QJSEngine::setObjectOwnership(m_calls, QJSEngine::CppOwnership);
    QJSValue calls = engine->newQObject(m_calls);
    QJSValue function;
    // A negative id stands for the general function that takes the key at run time; omitted args
    // become an empty object.
    if (id < 0) {
        // textOf(key, args)
        function = engine->evaluate(QStringLiteral(
            "(function (calls) { return function (key, args) { return calls.text(key, args || {}); }; })"))
                       .call({calls});
    } else {
        // function (a, b, ...) -> text(key, {a: a, b: b, ...})
        const MessageDecl &decl = messageDecls()[id];
        QJSValue names = engine->newArray();
        quint32 n = 0;
        // Only the parameters a caller passes, in declared order, since textOf() reads a Setting
        // itself. With parameters a, b (a Setting) and c, the call f(1, 2) becomes {a: 1, c: 2}.
        for (const ParamDecl &p : decl.params) {
            if (p.type != ParamType::Setting)
                names.setProperty(n++, QString::fromLatin1(p.name));
        }
        // The outer function binds its arguments, so each inner one keeps its own key and names.
        // An argument the caller leaves out is stored as undefined, which textOf() treats as
        // absent.
        function = engine->evaluate(QStringLiteral(
            "(function (calls, key, names) { return function () { var args = {};"
            " for (var i = 0; i < names.length; ++i) args[names[i]] = arguments[i];"
            " return calls.text(key, args); }; })"))
                       .call({calls, QString::fromLatin1(decl.key), names});
    }
    m_functions.insert(id, function);
    return function;
}

QString AppLocalizations::textOf(const QString &key, const QVariantMap &args) const
{
    const int id = messageIndex(key);
    if (id < 0)
        return key;
    const MessageDecl &decl = messageDecls()[id];
    if (decl.kind == MessageKind::Plural) {
        QString fault;
        // A missing count gives an invalid variant, which readInteger() faults, so the text shows
        // "?" and the call is logged.
        const std::optional<qint64> count = readInteger(args.value(QStringLiteral("count")), QLatin1String("count"), &fault);
        if (!fault.isEmpty())
            reportArgument(id, "count", fault, count ? QString::number(*count) : kUnknownValue);
        return pluralOf(id, count);
    }
    const Message *m = messageAt(id);
    if (!m)
        return key;
    // Names are matched against the declaration, not against args, so an argument the message does
    // not declare has no effect.
    return substitute(m->text, [&](QStringView name) -> std::optional<QString> {
        for (const ParamDecl &p : decl.params) {
            if (name != QLatin1String(p.name))
                continue;
            const QVariant value = args.value(name.toString());
            switch (p.type) {
            case ParamType::Int: {
                QString fault;
                const std::optional<qint64> number = readInteger(value, QLatin1String(p.name), &fault);
                const QString shown = number ? QString::number(*number) : kUnknownValue;
                if (!fault.isEmpty())
                    reportArgument(id, p.name, fault, shown);
                return shown;
            }
            case ParamType::Text:
                if (isAbsent(value)) {
                    reportArgument(id, p.name, QStringLiteral("was called without {%1}").arg(QLatin1String(p.name)), kUnknownValue);
                    return kUnknownValue;
                }
                return value.toString();
            case ParamType::Setting:
                // Read from the settings at each call; whatever the caller passed under this name
                // is ignored.
                return AppSettings::instance().string(QString::fromLatin1(p.setting));
            }
        }
        return std::nullopt;
    });
}

#include "applocalizations.moc"

#include "moc_applocalizations.cpp"
