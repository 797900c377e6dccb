#pragma once

#include <QByteArray>
#include <QString>

// Where the build put the generated test material (certificates), where the
// peers' ready-made scenario files are, and reading a file a test wrote or
// a program under test left.
namespace TestPaths {
QString dataDir();
QString caFile();         // the test CA the client is told to trust
QString untrustedCaFile(); // a CA nobody trusts
QString serverCertFile();
QString serverKeyFile();
// Signed by the test CA for "not-this-host.invalid": trusted, but never the
// name a client asked for.
QString wrongNameCertFile();
QString wrongNameKeyFile();
// A scenario file of tests/peers/scenarios, by file name.
QString peerScenario(const char *name);
// The file's bytes; empty when it cannot be read.
QByteArray readFile(const QString &path);
} // namespace TestPaths
