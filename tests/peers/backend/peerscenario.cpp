/*
 * Reads a scenario in three optional sections, checking the shape of each before using it.
 * Everything is collected in a local object that is returned at the very end, so a refusal halfway
 * hands nothing to the caller. The code after each refuse() relies on it throwing: the rule of a
 * host, for one, is dereferenced right after its check.
 */
#include "peerscenario.h"

#include "peerpaths.h"
#include "scenariojson.h"

PeerScenario PeerScenario::fromJson(const Json &scenario)
{
    PeerScenario out;
    JsonRead::requireObject(scenario, QStringLiteral("a scenario"));
    ScenarioJson::onlyMembers(scenario, {"routes", "faults", "hosts"}, QStringLiteral("scenario"));
    if (const auto it = scenario.find("routes"); it != scenario.end()) {
        if (!it->is_array())
            ScenarioJson::refuse(QStringLiteral("\"routes\" must be a list"));
        for (const Json &entry : *it) {
            JsonRead::requireObject(entry, QStringLiteral("a route"));
            Json answer = entry;
            Route r;
            // Lower case to agree with PeerRequest::host, which is kept that way.
            r.host = JsonRead::string(entry, "host").toLower();
            r.method = JsonRead::string(entry, "method", QStringLiteral("GET")).toUpper();
            r.path = JsonRead::string(entry, "path");
            if (!r.path.startsWith(QLatin1Char('/')))
                ScenarioJson::refuse(QStringLiteral("a route needs a \"path\" that begins with /"));
            // Host, method and path say where the route is; what remains of the copy is the
            // answer, read in the same form as a single fault.
            for (const char *key : {"host", "method", "path"})
                answer.erase(key);
            r.answer = PeerFault::fromJson(answer);
            out.routes << r;
        }
    }
    if (const auto it = scenario.find("faults"); it != scenario.end()) {
        JsonRead::requireObject(*it, QStringLiteral("\"faults\""));
        for (auto f = it->begin(); f != it->end(); ++f) {
            // An empty result means the key could not be read, so the message quotes the key as it
            // was written.
            const QString key = PeerPaths::normalisedKey(QString::fromStdString(f.key()));
            if (key.isEmpty())
                ScenarioJson::refuse(
                    QStringLiteral("faults: \"%1\" is not \"[host] METHOD /path\"").arg(QString::fromStdString(f.key())));
            // A list is a script of steps taken in the order given, and anything else is one
            // fault. An empty list is refused because it would hold no step to answer with.
            if (f.value().is_array()) {
                if (f.value().empty())
                    ScenarioJson::refuse(QStringLiteral("faults: \"%1\" has an empty sequence").arg(key));
                QList<PeerFault> steps;
                for (const Json &step : f.value())
                    steps << PeerFault::stepFromJson(step);
                out.faults.append({key, PeerFaultScript::sequence(steps)});
            } else {
                out.faults.append({key, PeerFaultScript::single(PeerFault::fromJson(f.value()))});
            }
        }
    }
    if (const auto it = scenario.find("hosts"); it != scenario.end()) {
        JsonRead::requireObject(*it, QStringLiteral("\"hosts\""));
        for (auto h = it->begin(); h != it->end(); ++h) {
            // A value that is not a string ends up as "no rule" and gets the same refusal as an
            // unknown name, instead of a type error from get().
            const auto rule = h.value().is_string() ? peerHostRuleNamed(QString::fromStdString(h.value().get<std::string>()))
                                                    : std::nullopt;
            if (!rule)
                ScenarioJson::refuse(QStringLiteral("hosts: \"%1\" has no known rule").arg(QString::fromStdString(h.key())));
            out.hosts.append({QString::fromStdString(h.key()), *rule});
        }
    }
    return out;
}
