// The local backend as a program, for ./scripts/run.
#include "backenddata.h"
#include "backendpeer.h"
#include "shopdata.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

// Sets the peer up completely before it listens: options, then data, then scenarios, then the
// ports. Exit code 2 means a scenario was refused, 1 that the peer could not start; otherwise the
// event loop's code is returned.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Local HTTPS backend for running and testing Lumvaren."));
    cli.addHelpOption();
    const QCommandLineOption cert(QStringLiteral("cert"), QStringLiteral("Server certificate (PEM)."), QStringLiteral("file"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("Server key (PEM)."), QStringLiteral("file"));
    const QCommandLineOption wrongCert(QStringLiteral("wrong-cert"),
        QStringLiteral("Certificate (PEM) for hosts a scenario gives the wrong name."), QStringLiteral("file"));
    const QCommandLineOption wrongKey(QStringLiteral("wrong-key"), QStringLiteral("Key (PEM) of --wrong-cert."), QStringLiteral("file"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("HTTPS port (0: any free port)."), QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption proxyPort(QStringLiteral("proxy-port"), QStringLiteral("CONNECT proxy port (0: any free port)."), QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption record(QStringLiteral("record"), QStringLiteral("Append every request to this file, one JSON object per line."), QStringLiteral("file"));
    const QCommandLineOption scenario(QStringLiteral("scenario"), QStringLiteral("Scenario file: routes, faults and host rules (may be given more than once)."), QStringLiteral("file"));
    const QCommandLineOption ready(QStringLiteral("ready-file"), QStringLiteral("Write the ports here as JSON once listening."), QStringLiteral("file"));
    const QCommandLineOption methods(QStringLiteral("payment-methods"),
        QStringLiteral("Payment methods new orders offer, comma-separated (default: card,alipay)."), QStringLiteral("list"));
    const QCommandLineOption openingBalance(QStringLiteral("opening-balance"),
        QStringLiteral("Wallet balance every account starts with (added to the built-in ones'), in cents."), QStringLiteral("cents"));
    cli.addOptions({cert, key, wrongCert, wrongKey, port, proxyPort, record, scenario, ready, methods, openingBalance});
    // Ends the program here for --help and for unknown options, before a peer exists.
    cli.process(app);

    // Declared after the application object, so it is destroyed before it when main returns.
    BackendPeer peer;
    auto *data = new BackendData(&peer); // owned by the peer
    // Without the option the shop keeps its default methods. Empty entries are dropped, so "a,,b"
    // offers two methods.
    if (cli.isSet(methods))
        data->shop()->setOfferedMethods(cli.value(methods).split(QLatin1Char(','), Qt::SkipEmptyParts));
    if (cli.isSet(openingBalance))
        data->setOpeningBalance(cli.value(openingBalance).toLongLong());
    BackendPeer::Options options;
    options.certFile = cli.value(cert);
    options.keyFile = cli.value(key);
    options.wrongNameCertFile = cli.value(wrongCert);
    options.wrongNameKeyFile = cli.value(wrongKey);
    // Text that is not a number reads as 0, which asks for any free port, as does the option's
    // default.
    options.port = static_cast<quint16>(cli.value(port).toUInt());
    options.proxyPort = static_cast<quint16>(cli.value(proxyPort).toUInt());
    options.recordFile = cli.value(record);
    // Files are applied in the order given on the command line, and before start(), so the first
    // request already meets their routes, faults and host rules. The first file that fails ends
    // the program.
    for (const QString &file : cli.values(scenario)) {
        if (!peer.loadScenario(file)) {
            qCritical().noquote() << "scenario" << file << peer.errorString();
            return 2;
        }
    }
    if (!peer.start(options)) {
        qCritical().noquote() << "cannot start:" << peer.errorString();
        return 1;
    }
    // Asks the peer for its ports instead of repeating the options, because with 0 the real ones
    // are known only after start(). For ports 40001 and 40002 the line is
    // {"https":40001,"proxy":40002}.
    const QString line = QStringLiteral("{\"https\":%1,\"proxy\":%2}").arg(peer.port()).arg(peer.proxyPort());
    if (cli.isSet(ready)) {
        // Written only once start() has succeeded, so the ports in it can be connected to.
        // Truncating drops the ports of an earlier run.
        QFile f(cli.value(ready));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(line.toUtf8() + '\n');
    }
    QTextStream(stdout) << "lumvaren-backend-peer listening " << line << Qt::endl;
    std::fflush(stdout); // a pipe buffers fully; whoever waits for the line needs it now
    // Requests are served from this event loop; nothing is answered before it runs.
    return QCoreApplication::exec();
}
