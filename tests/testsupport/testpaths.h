#pragma once

#include <QString>

// Where the build put the generated test material (certificates).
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
} // namespace TestPaths
