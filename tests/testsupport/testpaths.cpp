/*
 * Builds paths by joining names onto base directories, without checking that anything exists
 * there.
 */
#include "testpaths.h"

#include <QFile>

namespace TestPaths {

QString dataDir()
{
    // Read afresh on each call; a variable set to nothing counts as unset and gives the
    // compiled-in directory.
    const QString env = qEnvironmentVariable("LUMVAREN_TEST_DATA");
    return env.isEmpty() ? QStringLiteral(LUMVAREN_TEST_DATA_DIR_DEFAULT) : env;
}

QString caFile() { return dataDir() + QStringLiteral("/tls/ca.pem"); }
QString untrustedCaFile() { return dataDir() + QStringLiteral("/tls/other-ca.pem"); }
QString serverCertFile() { return dataDir() + QStringLiteral("/tls/server.pem"); }
QString serverKeyFile() { return dataDir() + QStringLiteral("/tls/server.key"); }
QString wrongNameCertFile() { return dataDir() + QStringLiteral("/tls/wrong-name.pem"); }
QString wrongNameKeyFile() { return dataDir() + QStringLiteral("/tls/wrong-name.key"); }

QString peerScenario(const char *name)
{
    return QStringLiteral(LUMVAREN_PEER_SCENARIOS_DIR "/") + QString::fromLatin1(name);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // An empty result can also mean an empty file, so callers cannot tell the two apart.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace TestPaths
