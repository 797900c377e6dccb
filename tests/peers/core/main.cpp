// lumvaren-core-standin: the Korrin core stand-in as a process, for
// ./scripts/run and for tests that start the app against it.
//
//   lumvaren-core-standin [--socket PATH] [--scenario FILE] [--log-file PATH] [--call-log FILE]
//                         [--rule-set-dir DIR]
//
// Prints "lumvaren-core-standin ready <socket path>" on stdout once it
// listens; exits with status 1 when it cannot.

#include "corestandin.h"
#include "coresocket.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumvaren-core-standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stands in for the Korrin core on the core channel's local socket."));
    parser.addHelpOption();
    const QCommandLineOption socketOption(QStringLiteral("socket"),
        QStringLiteral("Socket to listen at (default: the installation settings' core socket)."), QStringLiteral("path"));
    const QCommandLineOption scenarioOption(QStringLiteral("scenario"),
        QStringLiteral("Scenario file (JSON) with the answers to give."), QStringLiteral("file"));
    const QCommandLineOption logOption(QStringLiteral("log-file"),
        QStringLiteral("The core's log file, appended to and reported by getLogFilePath."), QStringLiteral("path"));
    const QCommandLineOption callLogOption(QStringLiteral("call-log"),
        QStringLiteral("Write every call received as a JSON line to this file."), QStringLiteral("file"));
    const QCommandLineOption ruleSetOption(QStringLiteral("rule-set-dir"),
        QStringLiteral("The rule-set folder, made when missing and reported by getRuleSetDir."), QStringLiteral("dir"));
    parser.addOptions({socketOption, scenarioOption, logOption, callLogOption, ruleSetOption});
    // Ends the process itself for --help and for an unknown option, so the code below runs only
    // with a command line that parsed.
    parser.process(app);

    QTextStream err(stderr);
    CoreStandIn standIn;
    QString why;
    if (parser.isSet(scenarioOption) && !standIn.loadScenario(parser.value(scenarioOption), &why)) {
        err << "lumvaren-core-standin: " << why << Qt::endl;
        return 1;
    }
    if (parser.isSet(logOption))
        standIn.setLogFile(parser.value(logOption));
    // A relative DIR is resolved against the working directory here, once. It has to be set before
    // listen(), because that is when the folder is made.
    if (parser.isSet(ruleSetOption))
        standIn.setRuleSetDir(QFileInfo(parser.value(ruleSetOption)).absoluteFilePath());
    if (parser.isSet(callLogOption) && !standIn.setCallLogFile(parser.value(callLogOption), &why)) {
        err << "lumvaren-core-standin: " << why << Qt::endl;
        return 1;
    }
    // Without --socket the path comes from the installation settings, the same place the option's
    // help text names.
    const QString socketPath = parser.isSet(socketOption) ? parser.value(socketOption) : CoreSocket::path();
    if (!standIn.listen(socketPath, &why)) {
        err << "lumvaren-core-standin: " << why << Qt::endl;
        return 1;
    }
    // Printed only after listen() succeeded, so a parent may connect as soon as it reads the line.
    // Qt::endl flushes, which matters when stdout is a pipe and the parent blocks on this line. A
    // client that connects before exec() is served once the event loop runs.
    QTextStream(stdout) << "lumvaren-core-standin ready " << standIn.socketPath() << Qt::endl;
    return app.exec();
}
