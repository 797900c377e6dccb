/*
 * Reads a scenario from a file, a text or a JSON document, each of the first two handing on to the
 * next, and gives back either a complete scenario or nothing with a reason. The helpers each read
 * one part, refuse members they do not know and throw Failure with the place of the fault.
 * fromJson() starts from a default scenario, overwrites what the document gives and catches those
 * failures. A reason is written only if the caller passed a place for it.
 */
#include "corescenario.h"

#include "clienterror.h"

#include <QFile>


namespace {

// 4194304 bytes; fromFile() accepts a file of exactly this size.
constexpr qint64 kMaxScenarioBytes = 4 * 1024 * 1024;

struct Failure
{
    QString why;
};

// Throws the library's type error on anything but a text, so callers test the type first to give a
// better reason.
QString str(const Json &j)
{
    return QString::fromStdString(j.get<std::string>());
}

// Makes a misspelt member an error instead of silently leaving a default in force: "delayms" is
// refused where "delayMs" is meant. The comparison is exact, and the value has to be an object
// already.
void onlyKeys(const Json &object, std::initializer_list<const char *> keys, const QString &where)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool known = false;
        for (const char *k : keys)
            known = known || it.key() == k;
        if (!known)
            throw Failure{QStringLiteral("%1: unknown member \"%2\"").arg(where, QString::fromStdString(it.key()))};
    }
}

// A null counts as absent here, while any other type is refused. Callers that must tell null from
// absent ask contains() first, as readTransition() does.
std::optional<QString> optionalText(const Json &object, const char *key, const QString &where)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw Failure{QStringLiteral("%1: \"%2\" must be a text").arg(where, QString::fromLatin1(key))};
    return str(*it);
}

// {"code": text, "message": optional text}
void readError(const Json &e, const QString &where, QString *code, QString *message)
{
    if (!e.is_object() || !e.contains("code") || !e.at("code").is_string())
        throw Failure{QStringLiteral("%1: \"error\" needs a text \"code\"").arg(where)};
    onlyKeys(e, {"code", "message"}, where + QStringLiteral(".error"));
    *code = str(e.at("code"));
    *message = optionalText(e, "message", where + QStringLiteral(".error")).value_or(QString());
}

std::chrono::milliseconds readDelay(const Json &object, const QString &where)
{
    // Absent means no delay, but null is refused, unlike in optionalText().
    const auto it = object.find("delayMs");
    if (it == object.end())
        return std::chrono::milliseconds(0);
    // True only for integers stored as unsigned, which is how the parser stores 0 or 250; -1 and
    // 1.5 fail. A document built in code from a signed int is refused as well, so give it an
    // unsigned value.
    if (!it->is_number_unsigned())
        throw Failure{QStringLiteral("%1: \"delayMs\" must be a non-negative integer").arg(where)};
    return std::chrono::milliseconds(it->get<std::uint64_t>());
}

// Anything but an object is itself the value to answer with, so 5 is short for {"value": 5}. A
// value that is an object has to be written in the long form, since its members would be taken for
// answer members.
CoreAnswer readAnswer(const Json &j, const QString &where)
{
    if (!j.is_object())
        return CoreAnswer::ofValue(j);
    onlyKeys(j, {"value", "error", "hang", "drop", "delayMs"}, where);
    // Counts members that are present, whatever they hold, so {"value": null} is a proper answer.
    // {"delayMs": 50} counts 0 and {"value": 1, "hang": true} counts 2, and both are refused.
    const int kinds = int(j.contains("value")) + int(j.contains("error")) + int(j.contains("hang")) + int(j.contains("drop"));
    if (kinds != 1)
        throw Failure{QStringLiteral("%1: an answer needs exactly one of \"value\", \"error\", \"hang\" or \"drop\"").arg(where)};
    CoreAnswer a;
    a.delay = readDelay(j, where);
    if (j.contains("value")) {
        a.value = j.at("value");
    } else if (j.contains("error")) {
        a.kind = CoreAnswer::Kind::Error;
        readError(j.at("error"), where, &a.code, &a.message);
    } else {
        const char *flag = j.contains("hang") ? "hang" : "drop";
        // Refuses false, since the mere presence of the member chooses the kind.
        if (j.at(flag) != true)
            throw Failure{QStringLiteral("%1: \"%2\" must be true").arg(where, QString::fromLatin1(flag))};
        a.kind = j.contains("hang") ? CoreAnswer::Kind::Hang : CoreAnswer::Kind::Drop;
    }
    return a;
}

// A list is always taken as several answers. To answer once with the list [1, 2], write [[1, 2]]:
// the outer list is the script and the inner one its only value.
QList<CoreAnswer> readScript(const Json &j, const QString &where)
{
    QList<CoreAnswer> answers;
    if (!j.is_array()) {
        answers << readAnswer(j, where);
        return answers;
    }
    if (j.empty())
        throw Failure{QStringLiteral("%1: an empty list of answers").arg(where)};
    for (std::size_t i = 0; i < j.size(); ++i)
        answers << readAnswer(j.at(i), QStringLiteral("%1[%2]").arg(where).arg(i));
    return answers;
}

// The transition comes in by value, already filled with the defaults, and only members that are
// present overwrite it.
CoreScenario::Transition readTransition(const Json &j, CoreScenario::Transition t, const QString &where)
{
    if (!j.is_object())
        throw Failure{QStringLiteral("%1 must be an object").arg(where)};
    onlyKeys(j, {"delayMs", "through", "becomes"}, where);
    // The test is needed because readDelay() gives 0 for an absent member, which would wipe out
    // the default delay.
    if (j.contains("delayMs"))
        t.delay = readDelay(j, where);
    // null is meant: no such status
    if (j.contains("through"))
        t.through = optionalText(j, "through", where);
    if (j.contains("becomes"))
        t.becomes = optionalText(j, "becomes", where);
    return t;
}

// One transition or a list of them, each starting from the default.
QList<CoreScenario::Transition> readTransitions(const Json &j, const CoreScenario::Transition &base, const QString &where)
{
    // Each entry starts again from the base and takes nothing from the entry before it.
    QList<CoreScenario::Transition> out;
    if (!j.is_array()) {
        out << readTransition(j, base, where);
        return out;
    }
    if (j.empty())
        throw Failure{QStringLiteral("%1: an empty list of transitions").arg(where)};
    for (std::size_t i = 0; i < j.size(); ++i)
        out << readTransition(j.at(i), base, QStringLiteral("%1[%2]").arg(where).arg(i));
    return out;
}

CoreTimedEvent readEvent(const Json &j, const QString &where)
{
    if (!j.is_object())
        throw Failure{QStringLiteral("%1 must be an object").arg(where)};
    onlyKeys(j, {"after", "delayMs", "status", "event", "error", "end", "drop", "log"}, where);
    CoreTimedEvent e;
    // An absent or null "after" and the word "start" all end up as the empty text, so an empty
    // "after" means the start.
    e.after = optionalText(j, "after", where).value_or(QString());
    if (e.after == QLatin1String("start"))
        e.after.clear();
    if (!e.after.isEmpty() && e.after != QLatin1String(CoreWire::ListenMethod) && !CoreScenario::knownMethods().contains(e.after))
        throw Failure{QStringLiteral("%1: \"after\" must be \"start\", \"listen\" or a method, not \"%2\"").arg(where, e.after)};
    e.delay = readDelay(j, where);
    // The same counting as for answers: exactly one of the six says what happens, and "after" and
    // "delayMs" only say when. The chain below can therefore end in a plain else for "log".
    const int kinds = int(j.contains("status")) + int(j.contains("event")) + int(j.contains("error")) + int(j.contains("end"))
                      + int(j.contains("drop")) + int(j.contains("log"));
    if (kinds != 1)
        throw Failure{QStringLiteral("%1: an event needs exactly one of \"status\", \"event\", \"error\", \"end\", \"drop\" or \"log\"").arg(where)};
    for (const char *flag : {"end", "drop"}) {
        if (j.contains(flag) && j.at(flag) != true)
            throw Failure{QStringLiteral("%1: \"%2\" must be true").arg(where, QString::fromLatin1(flag))};
    }
    if (j.contains("status")) {
        e.kind = CoreTimedEvent::Kind::Status;
        e.text = optionalText(j, "status", where).value_or(QString());
    } else if (j.contains("event")) {
        e.kind = CoreTimedEvent::Kind::Event;
        e.value = j.at("event");
    } else if (j.contains("error")) {
        e.kind = CoreTimedEvent::Kind::StreamError;
        // The error's message goes into the event's text, the field that also carries a status or
        // a log line.
        readError(j.at("error"), where, &e.code, &e.text);
    } else if (j.contains("end")) {
        e.kind = CoreTimedEvent::Kind::StreamEnd;
    } else if (j.contains("drop")) {
        e.kind = CoreTimedEvent::Kind::Drop;
    } else {
        e.kind = CoreTimedEvent::Kind::Log;
        e.text = optionalText(j, "log", where).value_or(QString());
    }
    return e;
}

CoreScenario::LogGrowth readLogGrowth(const Json &j)
{
    const QString where = QStringLiteral("logGrowth");
    if (!j.is_object())
        throw Failure{QStringLiteral("\"logGrowth\" must be an object")};
    onlyKeys(j, {"everyMs", "line", "count"}, where);
    CoreScenario::LogGrowth g;
    const auto every = j.find("everyMs");
    // Zero is refused along with absent and negative values, since growth needs an interval.
    if (every == j.end() || !every->is_number_unsigned() || every->get<std::uint64_t>() == 0)
        throw Failure{QStringLiteral("logGrowth: \"everyMs\" must be a positive integer")};
    g.every = std::chrono::milliseconds(every->get<std::uint64_t>());
    g.line = optionalText(j, "line", where).value_or(QStringLiteral("log line {n}"));
    if (const auto count = j.find("count"); count != j.end()) {
        // The upper limit also keeps the cast to int below in range: 1000000 passes and 1000001 is
        // refused. Without "count" the default stays.
        if (!count->is_number_unsigned() || count->get<std::uint64_t>() > 1000000)
            throw Failure{QStringLiteral("logGrowth: \"count\" must be a non-negative integer")};
        g.count = static_cast<int>(count->get<std::uint64_t>());
    }
    return g;
}

} // namespace

const QStringList &CoreScenario::knownMethods()
{
    // Built on the first call and kept, so the returned reference stays valid. Both the keys of
    // "methods" and an event's "after" are checked against this list, so a new method has to be
    // added here before a scenario can name it.
    static const QStringList methods{
        QStringLiteral("checkKorrinPermission"), QStringLiteral("requestKorrinPermission"),
        QStringLiteral("isUACEnabled"),          QStringLiteral("startKorrin"),
        QStringLiteral("stopKorrin"),            QStringLiteral("getKorrinStatus"),
        QStringLiteral("getLogFilePath"),        QStringLiteral("getRuleSetDir"),
        QStringLiteral("selectOutbound"),
    };
    return methods;
}

std::optional<CoreScenario> CoreScenario::fromJson(const Json &document, QString *why)
{
    try {
        if (!document.is_object())
            throw Failure{QStringLiteral("a scenario must be an object")};
        // A new top-level member has to be added to this list too, or scenarios using it are
        // refused.
        onlyKeys(document, {"status", "start", "stop", "ruleSetDir", "invalidConfig", "methods", "listen", "events", "logGrowth"},
                 QStringLiteral("scenario"));
        CoreScenario s;
        if (document.contains("status")) {
            if (!document.at("status").is_string())
                throw Failure{QStringLiteral("\"status\" must be a text")};
            s.status = str(document.at("status"));
        }
        // The first default transition serves as the base for what the document gives. The default
        // list must therefore not be empty. The result replaces that list as a whole.
        if (document.contains("start"))
            s.start = readTransitions(document.at("start"), s.start.first(), QStringLiteral("start"));
        if (document.contains("stop"))
            s.stop = readTransitions(document.at("stop"), s.stop.first(), QStringLiteral("stop"));
        if (document.contains("ruleSetDir")) {
            const Json &dir = document.at("ruleSetDir");
            // Null is allowed and has the same effect as leaving the member out: the default
            // stays.
            if (!dir.is_null() && !dir.is_string())
                throw Failure{QStringLiteral("\"ruleSetDir\" must be a text or null")};
            if (dir.is_string())
                s.ruleSetDir = str(dir);
        }
        if (document.contains("invalidConfig")) {
            const Json &onInvalid = document.at("invalidConfig");
            // Compared as JSON values, so case matters and a number or null falls through to the
            // refusal.
            if (onInvalid == "INVALID")
                s.invalidConfig = OnInvalidConfig::Invalid;
            else if (onInvalid == "refuse")
                s.invalidConfig = OnInvalidConfig::Refuse;
            else
                throw Failure{QStringLiteral("\"invalidConfig\" must be \"INVALID\" or \"refuse\"")};
        }
        if (document.contains("methods")) {
            const Json &methods = document.at("methods");
            if (!methods.is_object())
                throw Failure{QStringLiteral("\"methods\" must be an object")};
            for (auto it = methods.begin(); it != methods.end(); ++it) {
                const QString name = QString::fromStdString(it.key());
                if (!knownMethods().contains(name))
                    throw Failure{QStringLiteral("methods: unknown method \"%1\"").arg(name)};
                s.methods.insert(name, readScript(it.value(), QStringLiteral("methods.") + name));
            }
        }
        if (document.contains("listen"))
            s.listen = readScript(document.at("listen"), QStringLiteral("listen"));
        if (document.contains("events")) {
            const Json &events = document.at("events");
            if (!events.is_array())
                throw Failure{QStringLiteral("\"events\" must be a list")};
            for (std::size_t i = 0; i < events.size(); ++i)
                s.events << readEvent(events.at(i), QStringLiteral("events[%1]").arg(i));
        }
        if (document.contains("logGrowth"))
            s.logGrowth = readLogGrowth(document.at("logGrowth"));
        return s;
    } catch (const Failure &f) {
        if (why)
            *why = f.why;
    } catch (const Json::exception &e) {
        // Errors of the JSON library itself end here and become a reason like any other. In both
        // cases the half-filled scenario is dropped.
        if (why)
            *why = ClientError::describe(e);
    }
    return std::nullopt;
}

std::optional<CoreScenario> CoreScenario::fromText(const QByteArray &text, QString *why)
{
    const std::optional<Json> document = CoreWire::parseBody(text, why);
    if (!document)
        return std::nullopt;
    return fromJson(*document, why);
}

std::optional<CoreScenario> CoreScenario::fromFile(const QString &path, QString *why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // Asking for one byte more than allowed tells a file that is too large from one that just
    // fits, without reading the rest.
    const QByteArray text = file.read(kMaxScenarioBytes + 1);
    if (text.size() > kMaxScenarioBytes) {
        if (why)
            *why = QStringLiteral("%1 is too large for a scenario").arg(path);
        return std::nullopt;
    }
    // Collected locally so that the path can be put in front before the caller sees it.
    QString reason;
    auto scenario = fromText(text, &reason);
    if (!scenario && why)
        *why = QStringLiteral("%1: %2").arg(path, reason);
    return scenario;
}
