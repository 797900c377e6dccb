#include "corescenario.h"

#include <QFile>


namespace {

constexpr qint64 kMaxScenarioBytes = 4 * 1024 * 1024;

struct Failure
{
    QString why;
};

QString str(const Json &j)
{
    return QString::fromStdString(j.get<std::string>());
}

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

std::chrono::milliseconds readDelay(const Json &object, const QString &where)
{
    const auto it = object.find("delayMs");
    if (it == object.end())
        return std::chrono::milliseconds(0);
    if (!it->is_number_unsigned())
        throw Failure{QStringLiteral("%1: \"delayMs\" must be a non-negative integer").arg(where)};
    return std::chrono::milliseconds(it->get<std::uint64_t>());
}

CoreAnswer readAnswer(const Json &j, const QString &where)
{
    if (!j.is_object())
        return CoreAnswer::ofValue(j);
    onlyKeys(j, {"value", "error", "hang", "delayMs"}, where);
    const int kinds = int(j.contains("value")) + int(j.contains("error")) + int(j.contains("hang"));
    if (kinds != 1)
        throw Failure{QStringLiteral("%1: an answer needs exactly one of \"value\", \"error\" or \"hang\"").arg(where)};
    CoreAnswer a;
    a.delay = readDelay(j, where);
    if (j.contains("value")) {
        a.value = j.at("value");
    } else if (j.contains("error")) {
        const Json &e = j.at("error");
        if (!e.is_object() || !e.contains("code") || !e.at("code").is_string())
            throw Failure{QStringLiteral("%1: \"error\" needs a text \"code\"").arg(where)};
        onlyKeys(e, {"code", "message"}, where + QStringLiteral(".error"));
        a.kind = CoreAnswer::Kind::Error;
        a.code = str(e.at("code"));
        if (e.contains("message")) {
            if (!e.at("message").is_string())
                throw Failure{QStringLiteral("%1: the error's \"message\" must be a text").arg(where)};
            a.message = str(e.at("message"));
        }
    } else {
        if (j.at("hang") != true)
            throw Failure{QStringLiteral("%1: \"hang\" must be true").arg(where)};
        a.kind = CoreAnswer::Kind::Hang;
    }
    return a;
}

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

CoreScenario::Transition readTransition(const Json &j, CoreScenario::Transition t, const QString &where)
{
    if (!j.is_object())
        throw Failure{QStringLiteral("%1 must be an object").arg(where)};
    onlyKeys(j, {"delayMs", "becomes"}, where);
    if (j.contains("delayMs"))
        t.delay = readDelay(j, where);
    if (j.contains("becomes")) {
        if (!j.at("becomes").is_string())
            throw Failure{QStringLiteral("%1: \"becomes\" must be a text").arg(where)};
        t.becomes = str(j.at("becomes"));
    }
    return t;
}

} // namespace

const QStringList &CoreScenario::knownMethods()
{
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
        onlyKeys(document, {"status", "start", "stop", "ruleSetDir", "methods", "listen"}, QStringLiteral("scenario"));
        CoreScenario s;
        if (document.contains("status")) {
            if (!document.at("status").is_string())
                throw Failure{QStringLiteral("\"status\" must be a text")};
            s.status = str(document.at("status"));
        }
        if (document.contains("start"))
            s.start = readTransition(document.at("start"), s.start, QStringLiteral("start"));
        if (document.contains("stop"))
            s.stop = readTransition(document.at("stop"), s.stop, QStringLiteral("stop"));
        if (document.contains("ruleSetDir")) {
            const Json &dir = document.at("ruleSetDir");
            if (!dir.is_null() && !dir.is_string())
                throw Failure{QStringLiteral("\"ruleSetDir\" must be a text or null")};
            if (dir.is_string())
                s.ruleSetDir = str(dir);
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
        return s;
    } catch (const Failure &f) {
        if (why)
            *why = f.why;
    } catch (const Json::exception &e) {
        if (why)
            *why = QString::fromUtf8(e.what());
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
    const QByteArray text = file.read(kMaxScenarioBytes + 1);
    if (text.size() > kMaxScenarioBytes) {
        if (why)
            *why = QStringLiteral("%1 is too large for a scenario").arg(path);
        return std::nullopt;
    }
    QString reason;
    auto scenario = fromText(text, &reason);
    if (!scenario && why)
        *why = QStringLiteral("%1: %2").arg(path, reason);
    return scenario;
}
