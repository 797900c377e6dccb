/*
 * Plays the core's side of the wire protocol on a local socket, as a scenario directs. Bytes from
 * a client go through its decoder in onReadyRead; each decoded call is recorded, given a scripted
 * or built-in reply, and passed to answer(), which sends it at once, after a delay, or not at all.
 * What an accepted start, stop or listen changes travels along as a callback that runs only once
 * the reply is written, so a client sees its reply before the status events it caused. Timers
 * drive status transitions, timed events and log growth beside the calls. A non-null m_server
 * means "listening", and several methods rely on that.
 */
#include "corestandin.h"

#include "clock.h"
#include "coreconfigcheck.h"
#include "coresocket.h"
#include "redaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCoreStandIn, "lumvaren.peer.core")

using CoreWire::Message;

namespace {

const QString kStarting = QStringLiteral("STARTING");
const QString kStarted = QStringLiteral("STARTED");
const QString kStopping = QStringLiteral("STOPPING");
const QString kStopped = QStringLiteral("STOPPED");
const QString kInvalid = QStringLiteral("INVALID");

std::string std8(const QString &s)
{
    return s.toStdString();
}

// Gives none both for a missing key and for a value that is not text, so callers report the two
// alike. An empty text counts as present.
std::optional<QString> textArg(const Json &args, const char *key)
{
    const auto it = args.find(key);
    if (it == args.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get_ref<const std::string &>());
}

CoreAnswer errorAnswer(const char *code, const QString &message)
{
    CoreAnswer a;
    a.kind = CoreAnswer::Kind::Error;
    a.code = QString::fromLatin1(code);
    a.message = message;
    return a;
}

} // namespace

// The arguments go out as stored; record() has already redacted them.
Json CoreStandIn::Call::toJson() const
{
    Json j = Json::object();
    j["seq"] = seq;
    j["atMs"] = at.count();
    j["channel"] = std8(channel);
    j["method"] = std8(method);
    j["args"] = args;
    return j;
}

CoreStandIn::CoreStandIn(QObject *parent)
    : QObject(parent)
    , m_expectedUid(CoreSocket::currentUid())
    , m_transition(new Timer(this))
    , m_logGrowth(new Timer(this))
{
    // One transition is pending at a time: this single timer is shared by starts and stops, and
    // the target is read when it fires, not when it is armed.
    m_transition->setSingleShot(true);
    connect(m_transition, &Timer::timeout, this, [this] { setStatus(m_transitionTarget); });
    connect(m_logGrowth, &Timer::timeout, this, [this] {
        if (!m_scenario.logGrowth)
            return;
        // Ticks count from 1, so with "traffic tick {n}" and a count of 10 the lines run from
        // "traffic tick 1" to "traffic tick 10", and the tenth tick stops the timer. A negative
        // count never stops it.
        ++m_logTicks;
        // A copy, because QString::replace edits in place; working on the scenario's own text
        // would lose the {n} after the first tick.
        QString line = m_scenario.logGrowth->line;
        appendLog(line.replace(QLatin1String("{n}"), QString::number(m_logTicks)));
        if (m_scenario.logGrowth->count >= 0 && m_logTicks >= m_scenario.logGrowth->count)
            m_logGrowth->stop();
    });
    setScenario(CoreScenario());
}

CoreStandIn::~CoreStandIn()
{
    close();
}

// Starts the scenario from its beginning: every script is back at its first answer, the transition
// counts are zero and a pending transition is cancelled. The status is assigned directly rather
// than through setStatus, so listeners get no event and the log no line. Connected clients stay
// connected. Events that follow "listen" wait for the next accepted listen, even if a client is
// listening already.
void CoreStandIn::setScenario(const CoreScenario &scenario)
{
    stopSchedule();
    m_scenario = scenario;
    m_scriptPos.clear();
    m_transition->stop();
    m_starts = 0;
    m_stops = 0;
    m_status = scenario.status;
    if (m_server)
        startSchedule();
}

void CoreStandIn::stopSchedule()
{
    // The list also holds timers that have already fired; they are freed here and not before.
    // Forgetting the armed triggers is what lets the events be armed again.
    qDeleteAll(m_eventTimers);
    m_eventTimers.clear();
    m_armedTriggers.clear();
    m_logGrowth->stop();
    m_logTicks = 0;
}

// What the scenario does on its own from the moment the stand-in listens.
void CoreStandIn::startSchedule()
{
    // The empty trigger matches the events that have no "after".
    armEvents(QString());
    // A count of 0 has to be caught here: the timer's handler writes its line before it compares
    // the count, so starting it would log one line.
    if (m_scenario.logGrowth && m_scenario.logGrowth->count != 0)
        m_logGrowth->start(m_scenario.logGrowth->every);
}

// Arms the events of a trigger once per schedule, so a second listen or a repeated method call
// does not replay them. Delays all run from the trigger, not from the previous event: events after
// "listen" with 100 and 200 ms fire 100 and 200 ms after it, not 100 and 300.
void CoreStandIn::armEvents(const QString &trigger)
{
    if (m_armedTriggers.contains(trigger))
        return;
    m_armedTriggers << trigger;
    for (const CoreTimedEvent &event : std::as_const(m_scenario.events)) {
        if (event.after != trigger)
            continue;
        auto *timer = new Timer(this);
        timer->setSingleShot(true);
        // The lambda keeps its own copy of the event, so it does not depend on the loop's
        // reference into the scenario.
        connect(timer, &Timer::timeout, this, [this, event] { fireEvent(event); });
        m_eventTimers << timer;
        timer->start(event.delay);
    }
}

void CoreStandIn::fireEvent(const CoreTimedEvent &event)
{
    switch (event.kind) {
    case CoreTimedEvent::Kind::Status:
        // Goes the same way as any other status change, so a timed "STOPPED" also forgets the
        // running configuration.
        setStatus(event.text);
        break;
    case CoreTimedEvent::Kind::Event:
        sendEvent(event.value);
        break;
    case CoreTimedEvent::Kind::StreamError:
        // An error leaves the clients marked as listening, and they go on getting events; only the
        // end of the stream clears the mark.
        sendStreamError(event.code, event.text);
        break;
    case CoreTimedEvent::Kind::StreamEnd:
        endStream();
        break;
    case CoreTimedEvent::Kind::Drop:
        qCInfo(lcCoreStandIn) << "dropping every client, as the scenario says";
        disconnectClients();
        break;
    case CoreTimedEvent::Kind::Log:
        appendLog(event.text);
        break;
    }
}

bool CoreStandIn::loadScenario(const QString &path, QString *why)
{
    // A file that cannot be used leaves the current scenario running untouched.
    std::optional<CoreScenario> scenario = CoreScenario::fromFile(path, why);
    if (!scenario)
        return false;
    setScenario(*scenario);
    return true;
}

bool CoreStandIn::setCallLogFile(const QString &path, QString *why)
{
    // Opened in a local first and taken over only on success, so a failure keeps the previous call
    // log in use.
    auto file = std::make_unique<QFile>(path);
    if (!Redaction::openPrivately(*file, QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (why)
            *why = QStringLiteral("cannot write %1: %2").arg(path, file->errorString());
        return false;
    }
    m_callLog = std::move(file);
    return true;
}

// Listening again replaces the earlier server. That one is closed before anything can fail, so
// after a false return nothing is listening.
bool CoreStandIn::listen(const QString &socketPath, QString *why)
{
    close();
    if (!CoreSocket::prepareDirectory(socketPath, why))
        return false;
    // A process that ended without cleaning up leaves its socket file behind, and listening at
    // that path would then fail.
    QLocalServer::removeServer(socketPath);
    m_server = new QLocalServer(this);
    // Qt applies the socket options while it creates the socket, so they must be set before
    // listen().
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &CoreStandIn::onNewConnection);
    if (!m_server->listen(socketPath)) {
        if (why)
            *why = QStringLiteral("cannot listen at %1: %2").arg(socketPath, m_server->errorString());
        // Without the reset, setScenario and setRuleSetDir would take the failed server for a
        // listening one.
        delete m_server;
        m_server = nullptr;
        return false;
    }
    makeRuleSetDir();
    startSchedule();
    return true;
}

// Before listening the path is only stored, and listen() makes the folder.
void CoreStandIn::setRuleSetDir(const QString &path)
{
    m_ruleSetDir = path;
    if (m_server)
        makeRuleSetDir();
}

std::optional<QString> CoreStandIn::ruleSetDir() const
{
    // A folder set by setRuleSetDir wins over the one the scenario names.
    return m_ruleSetDir ? m_ruleSetDir : m_scenario.ruleSetDir;
}

void CoreStandIn::makeRuleSetDir()
{
    const std::optional<QString> dir = ruleSetDir();
    // A folder that exists already keeps its permissions; only one made here is limited to its
    // owner.
    if (!dir || QFileInfo(*dir).isDir())
        return;
    if (!QDir().mkpath(*dir)) {
        qCWarning(lcCoreStandIn) << "cannot make the rule-set folder" << *dir;
        return;
    }
    QFile::setPermissions(*dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// None until a selection succeeds, and none again after a new start or once the status becomes
// STOPPED or INVALID.
std::optional<QString> CoreStandIn::selectedOutbound(const QString &group) const
{
    const auto it = m_selected.constFind(group);
    if (it == m_selected.cend())
        return std::nullopt;
    return *it;
}

QString CoreStandIn::socketPath() const
{
    return m_server ? m_server->fullServerName() : QString();
}

// The accepted sockets are children of the server, so the clients let go of them before it is
// deleted.
void CoreStandIn::close()
{
    stopSchedule();
    disconnectClients();
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
}

// In order of arrival, and including calls that were never answered, since recording comes before
// the reply.
QStringList CoreStandIn::calledMethods() const
{
    QStringList methods;
    for (const Call &call : m_calls)
        methods << call.method;
    return methods;
}

int CoreStandIn::listenerCount() const
{
    int n = 0;
    for (const auto &[socket, client] : m_clients)
        n += client->listening ? 1 : 0;
    return n;
}

void CoreStandIn::disconnectClients()
{
    // The map is emptied before any socket is touched, so code that runs meanwhile finds no
    // clients. The clear() is there because a moved-from container is only promised to be in some
    // valid state.
    auto clients = std::move(m_clients);
    m_clients.clear();
    for (auto &[socket, client] : clients) {
        if (client->socket) {
            // Aborting makes the socket report that it disconnected. Cutting the connection to
            // this object first keeps that handler from running for a client already removed.
            client->socket->disconnect(this);
            client->socket->abort();
            client->socket->deleteLater();
        }
    }
}

// Does not compare with the current status, so setting the same one again logs and sends it again.
// The state is updated before the signal and the event go out, so whoever reacts to them sees the
// new one.
void CoreStandIn::setStatus(const QString &status)
{
    m_status = status;
    // The configuration and the selections belong to one run; keeping them would let a later run
    // show the choices of an earlier one.
    if (status == kStopped || status == kInvalid) {
        m_running.reset();
        m_selected.clear();
    }
    appendLog(QStringLiteral("status %1").arg(status));
    emit statusChanged(status);
    toListeners(Message::statusEvent(status));
}

void CoreStandIn::sendEvent(const Json &value)
{
    toListeners(Message::event(QString::fromLatin1(CoreWire::StatusChannel), value));
}

void CoreStandIn::sendStreamError(const QString &code, const QString &message)
{
    toListeners(Message::streamError(QString::fromLatin1(CoreWire::StatusChannel), code, message));
}

void CoreStandIn::endStream()
{
    // Sent before the marks are cleared, because toListeners writes only to clients that still
    // have theirs.
    toListeners(Message::streamEnd(QString::fromLatin1(CoreWire::StatusChannel)));
    for (const auto &[socket, client] : m_clients)
        client->listening = false;
}

void CoreStandIn::toListeners(const Message &message)
{
    for (const auto &[socket, client] : m_clients) {
        if (client->listening && client->socket)
            send(client->socket, message);
    }
}

void CoreStandIn::appendLog(const QString &text, const QString &level)
{
    // An empty path switches the log off.
    if (m_logFile.isEmpty())
        return;
    // Opened for each line, so a reader that empties the file finds the next
    // line at its start.
    QFile file(m_logFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        qCWarning(lcCoreStandIn) << "cannot append to" << m_logFile << file.errorString();
        return;
    }
    file.write(QStringLiteral("%1 %2 %3\n").arg(Clock::instance().wallNow().toIsoString(), level, text).toUtf8());
}

void CoreStandIn::onNewConnection()
{
    // One signal can stand for several waiting connections, so the queue is emptied each time.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        QString why;
        // A refused peer never gets an entry in m_clients, and nothing it sent is read.
        if (!CoreSocket::peerIsUser(*socket, m_expectedUid, &why)) {
            qCWarning(lcCoreStandIn).noquote() << "refused a client:" << why;
            emit clientRefused(why);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto client = std::make_unique<Client>();
        client->socket = socket;
        m_clients.emplace(socket, std::move(client));
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            m_clients.erase(socket);
            socket->deleteLater();
        });
        // Bytes that came in before readyRead was connected raise no new signal. Without this
        // check a client that sends its call at once could wait until it sends something more.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void CoreStandIn::onReadyRead(QLocalSocket *socket)
{
    const auto it = m_clients.find(socket);
    if (it == m_clients.end())
        return;
    // One read may hold part of a frame or several frames. The decoder keeps what is incomplete,
    // and the loop below takes out every finished message.
    it->second->decoder.feed(socket->readAll());
    for (;;) {
        // A call may drop its own client: look it up again each time.
        const auto current = m_clients.find(socket);
        if (current == m_clients.end())
            return;
        CoreWire::FrameDecoder &decoder = current->second->decoder;
        std::optional<Message> message = decoder.next();
        // No message means either that more bytes are needed or that the stream is broken; only
        // the second costs the client its connection.
        if (!message) {
            if (decoder.failed())
                dropClient(socket, decoder.error());
            return;
        }
        if (message->kind == Message::Kind::Call)
            handleCall(socket, *message);
        else
            qCWarning(lcCoreStandIn) << "ignored a" << Message::kindName(message->kind) << "from a client";
    }
}

void CoreStandIn::dropClient(QLocalSocket *socket, const QString &why)
{
    qCWarning(lcCoreStandIn).noquote() << "dropped a client:" << why;
    m_clients.erase(socket);
    // The disconnected handler would erase and delete the client a second time, so it is cut off
    // before the abort. The deletion is deferred because this can run inside the socket's own
    // readyRead signal.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    emit clientDropped(why);
}

void CoreStandIn::record(const Message &call)
{
    Call c;
    c.seq = ++m_seq;
    c.at = Clock::instance().monotonicNow();
    c.channel = call.channel;
    c.method = call.method;
    // Redacted before the call is either written or kept, so the call log and m_calls hold the
    // same reduced arguments.
    c.args = Redaction::redact(call.args);
    if (m_callLog) {
        // An indent of -1 puts each call on one line. The replace handler matters because dump()
        // throws on invalid UTF-8 by default.
        m_callLog->write(QByteArray::fromStdString(c.toJson().dump(-1, ' ', false, Json::error_handler_t::replace)) + '\n');
        m_callLog->flush();
    }
    m_calls << std::move(c);
}

void CoreStandIn::handleCall(QLocalSocket *socket, const Message &call)
{
    record(call);
    emit callReceived(call.channel, call.method);

    std::function<void()> onAccepted;
    // Unless a branch changes it, the reply is a null value: that is what a cancel and an
    // unscripted listen get.
    CoreAnswer reply;
    QString trigger;
    if (call.channel == QLatin1String(CoreWire::StatusChannel)) {
        if (call.method == QLatin1String(CoreWire::ListenMethod)) {
            const int pos = m_scriptPos.value(QStringLiteral("status/listen"));
            if (!m_scenario.listen.isEmpty()) {
                // With a script of an error and then null, the first listen (position 0) gets the
                // error, the second (1) gets null, and the third (2) is held at index 1 and gets
                // null again.
                reply = m_scenario.listen.at(std::min<qsizetype>(pos, m_scenario.listen.size() - 1));
                m_scriptPos.insert(QStringLiteral("status/listen"), pos + 1);
            }
            // A listen answered with an error, a hang or a drop neither subscribes the client nor
            // arms the events after "listen".
            if (reply.kind == CoreAnswer::Kind::Value) {
                trigger = QString::fromLatin1(CoreWire::ListenMethod);
                QPointer<QLocalSocket> guard(socket);
                // Until a delayed reply goes out the client is not yet marked, so it misses status
                // changes made in between. The client is looked up again because it may have left
                // by then.
                onAccepted = [this, guard] {
                    const auto it = guard ? m_clients.find(guard.data()) : m_clients.end();
                    if (it != m_clients.end())
                        it->second->listening = true;
                };
            }
        } else if (call.method == QLatin1String(CoreWire::CancelMethod)) {
            if (const auto it = m_clients.find(socket); it != m_clients.end())
                it->second->listening = false;
        } else {
            reply = errorAnswer(CoreWire::NotImplemented, QStringLiteral("no method %1 on the status channel").arg(call.method));
        }
    } else if (call.channel == QLatin1String(CoreWire::CallChannel)) {
        reply = scriptedOrDefault(call, &onAccepted);
        // An error reply to a known method arms its events too; a call to an unknown method arms
        // nothing.
        if (CoreScenario::knownMethods().contains(call.method))
            trigger = call.method;
    } else {
        reply = errorAnswer(CoreWire::NotImplemented, QStringLiteral("no channel %1").arg(call.channel));
    }
    answer(socket, call.id, reply, std::move(onAccepted), trigger);
}

CoreAnswer CoreStandIn::scriptedOrDefault(const Message &call, std::function<void()> *onAccepted)
{
    const QString &method = call.method;
    // Kept before any decision is made, so the last configuration is there even when the start is
    // refused.
    if (method == QLatin1String("startKorrin")) {
        if (const auto config = textArg(call.args, "config"))
            m_lastConfig = *config;
    }
    const auto script = m_scenario.methods.constFind(method);
    if (script == m_scenario.methods.cend())
        return defaultAnswer(call, onAccepted);

    const int pos = m_scriptPos.value(method);
    m_scriptPos.insert(method, pos + 1);
    // Holding the index at the last entry needs at least one answer in the script.
    const CoreAnswer reply = script->at(std::min<qsizetype>(pos, script->size() - 1));
    // Only a literal true counts as accepted. A scripted null, false or text is sent as it is and
    // leaves the status alone.
    const bool accepted = reply.kind == CoreAnswer::Kind::Value && reply.value == true;
    if (accepted && method == QLatin1String("startKorrin")) {
        const auto config = textArg(call.args, "config");
        // A scripted acceptance skips both the status check and the configuration check. If the
        // text is missing or does not parse, the run has no configuration, and the built-in
        // selectOutbound refuses every choice.
        std::optional<Json> running = config ? CoreWire::parseBody(config->toUtf8()) : std::nullopt;
        *onAccepted = [this, running] {
            m_running = running;
            m_selected.clear();
            beginTransition(m_scenario.start, &m_starts);
        };
    } else if (accepted && method == QLatin1String("stopKorrin"))
        *onAccepted = [this] { beginTransition(m_scenario.stop, &m_stops); };
    return reply;
}

CoreAnswer CoreStandIn::defaultAnswer(const Message &call, std::function<void()> *onAccepted)
{
    const QString &method = call.method;
    if (method == QLatin1String("checkKorrinPermission") || method == QLatin1String("requestKorrinPermission"))
        return CoreAnswer::ofValue(true);
    if (method == QLatin1String("isUACEnabled"))
        return CoreAnswer::ofValue(false);
    if (method == QLatin1String("getKorrinStatus"))
        return CoreAnswer::ofValue(std8(m_status));
    if (method == QLatin1String("getLogFilePath"))
        return CoreAnswer::ofValue(m_logFile.isEmpty() ? Json() : Json(std8(m_logFile)));
    if (method == QLatin1String("getRuleSetDir")) {
        const std::optional<QString> dir = ruleSetDir();
        return CoreAnswer::ofValue(dir ? Json(std8(*dir)) : Json());
    }
    if (method == QLatin1String("startKorrin")) {
        const auto config = textArg(call.args, "config");
        if (!config)
            return errorAnswer(CoreWire::BadArguments, QStringLiteral("startKorrin needs a text \"config\""));
        return startAnswer(*config, onAccepted);
    }
    if (method == QLatin1String("stopKorrin")) {
        // A stop is also accepted while starting, and it cancels the pending STARTED. With the
        // default transitions, a stop 100 ms after the start gives STOPPING at 100 ms and STOPPED
        // at 300 ms.
        if (m_status != kStarting && m_status != kStarted)
            return CoreAnswer::ofValue(false);
        appendLog(QStringLiteral("stop requested"));
        *onAccepted = [this] { beginTransition(m_scenario.stop, &m_stops); };
        return CoreAnswer::ofValue(true);
    }
    if (method == QLatin1String("selectOutbound")) {
        const auto group = textArg(call.args, "groupTag");
        const auto outbound = textArg(call.args, "outboundTag");
        if (!group || !outbound)
            return errorAnswer(CoreWire::BadArguments, QStringLiteral("selectOutbound needs \"groupTag\" and \"outboundTag\""));
        return selectAnswer(*group, *outbound);
    }
    return errorAnswer(CoreWire::NotImplemented, QStringLiteral("no method %1").arg(method));
}

CoreAnswer CoreStandIn::startAnswer(const QString &config, std::function<void()> *onAccepted)
{
    // INVALID is not in this list, so a new start can follow a failed one without a stop.
    if (m_status == kStarting || m_status == kStarted || m_status == kStopping)
        return CoreAnswer::ofValue(false);
    const std::optional<QString> dir = ruleSetDir();
    // The folder that holds the rule-set folder: "/tmp/rules" gives "/tmp". With no rule-set
    // folder it is the working directory.
    const QString home = dir ? QFileInfo(*dir).absolutePath() : QDir::currentPath();
    const std::optional<Json> document = CoreWire::parseBody(config.toUtf8());
    // Text that does not parse becomes a fault as well, so past the check below the document is
    // certain to have a value.
    const std::optional<QString> fault = document ? CoreConfigCheck::check(*document, home)
                                                  : std::optional<QString>(QStringLiteral("the configuration is not a JSON object"));
    if (fault) {
        appendLog(QStringLiteral("config: %1").arg(*fault), QStringLiteral("ERROR"));
        // Refusing leaves the status as it was. Otherwise the reply is true and INVALID follows
        // it, without using up an entry of the scenario's start transitions.
        if (m_scenario.invalidConfig == CoreScenario::OnInvalidConfig::Refuse)
            return CoreAnswer::ofValue(false);
        *onAccepted = [this] { setStatus(kInvalid); };
        return CoreAnswer::ofValue(true);
    }
    // The "Proxy" selector's default names the zone the tunnel starts in: a
    // tag, never a credential, so the log may say it.
    std::optional<QString> proxyDefault;
    for (const Json &outbound : document->value("outbounds", Json::array())) {
        if (!outbound.is_object() || !outbound.contains("tag") || outbound["tag"] != "Proxy")
            continue;
        // Stands when the selector has no default or one that is not text.
        proxyDefault = QStringLiteral("none");
        if (outbound.contains("default") && outbound["default"].is_string())
            proxyDefault = QString::fromStdString(outbound["default"].get<std::string>());
    }
    QString line = QStringLiteral("start requested with a configuration of %1 bytes").arg(config.toUtf8().size());
    if (proxyDefault)
        line += QStringLiteral(", Proxy defaulting to %1").arg(*proxyDefault);
    appendLog(line);
    *onAccepted = [this, document] {
        // Set before the transition begins, because a transition can reach INVALID at once and
        // must then clear this configuration rather than have it stored afterwards.
        m_running = document;
        m_selected.clear();
        beginTransition(m_scenario.start, &m_starts);
    };
    return CoreAnswer::ofValue(true);
}

CoreAnswer CoreStandIn::selectAnswer(const QString &group, const QString &outbound)
{
    const auto refuse = [&](const QString &why) {
        appendLog(QStringLiteral("outbound %1 not selected in group %2: %3").arg(outbound, group, why), QStringLiteral("WARN"));
        return CoreAnswer::ofValue(false);
    };
    if (m_status != kStarted || !m_running)
        return refuse(QStringLiteral("the tunnel is not started"));
    const auto outbounds = m_running->find("outbounds");
    if (outbounds == m_running->end() || !outbounds->is_array())
        return refuse(QStringLiteral("no such selector"));
    const std::string groupTag = group.toStdString();
    for (const Json &item : *outbounds) {
        // A missing tag or type reads as null, which equals no text, so such an entry is passed
        // over.
        if (!item.is_object() || item.value("tag", Json()) != groupTag || item.value("type", Json()) != "selector")
            continue;
        const auto members = item.find("outbounds");
        // The first selector with the tag decides; if the outbound is not among its members, no
        // later entry is tried.
        if (members == item.end() || !members->is_array()
            || std::find(members->begin(), members->end(), Json(outbound.toStdString())) == members->end())
            return refuse(QStringLiteral("no such member"));
        m_selected.insert(group, outbound);
        appendLog(QStringLiteral("outbound %1 selected in group %2").arg(outbound, group));
        return CoreAnswer::ofValue(true);
    }
    return refuse(QStringLiteral("no such selector"));
}

void CoreStandIn::answer(QLocalSocket *socket, quint64 id, const CoreAnswer &reply, std::function<void()> onSent,
                         const QString &trigger)
{
    // The callback and the trigger are dropped along with the reply, so a start scripted to hang
    // changes no status and arms no events. The same holds for a dropped connection.
    if (reply.kind == CoreAnswer::Kind::Hang)
        return;
    if (reply.kind == CoreAnswer::Kind::Drop) {
        auto drop = [this, socket] {
            if (m_clients.find(socket) != m_clients.end())
                dropClient(socket, QStringLiteral("the scenario drops the connection instead of answering"));
        };
        if (reply.delay.count() > 0)
            Timer::singleShot(reply.delay, socket, std::move(drop));
        else
            drop();
        return;
    }
    const Message message = reply.kind == CoreAnswer::Kind::Error ? Message::error(id, reply.code, reply.message)
                                                                  : Message::result(id, reply.value);
    auto deliver = [this, socket, message, onSent = std::move(onSent), trigger] {
        // The client may have left during the delay; then the accepted change does not happen
        // either.
        if (m_clients.find(socket) == m_clients.end())
            return;
        send(socket, message);
        if (onSent)
            onSent();
        // Armed last, so events after "listen" find the client already marked as listening.
        if (!trigger.isEmpty())
            armEvents(trigger);
    };
    if (reply.delay.count() > 0)
        Timer::singleShot(reply.delay, socket, std::move(deliver));
    else
        deliver();
}

void CoreStandIn::send(QLocalSocket *socket, const Message &message)
{
    const QByteArray frame = CoreWire::encode(message);
    // An empty frame is how encode reports a message it cannot fit.
    if (frame.isEmpty()) {
        qCWarning(lcCoreStandIn) << "a" << Message::kindName(message.kind) << "too large to send";
        return;
    }
    socket->write(frame);
}

// Plays the next entry of a start or stop list, which must not be empty. With INVALID first and
// STARTED second, the first start ends INVALID, and the second and all later ones STARTED.
void CoreStandIn::beginTransition(const QList<CoreScenario::Transition> &transitions, int *used)
{
    // A copy, because setStatus emits a signal, and a handler that sets another scenario would
    // replace the list this entry comes from.
    const CoreScenario::Transition to = transitions.at(std::min<qsizetype>(*used, transitions.size() - 1));
    ++*used;
    // The newest request wins: a target still pending from an earlier start or stop must not
    // arrive after this one.
    m_transition->stop();
    if (to.through)
        setStatus(*to.through);
    if (!to.becomes)
        return;
    if (to.delay.count() <= 0) {
        setStatus(*to.becomes);
        return;
    }
    m_transitionTarget = *to.becomes;
    m_transition->start(to.delay);
}

#include "moc_corestandin.cpp"
