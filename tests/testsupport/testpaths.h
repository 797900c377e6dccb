#pragma once

#include <QString>

// Where the build put the generated test material (certificates).
namespace TestPaths {
QString dataDir();
QString caFile();         // the test CA the client is told to trust
QString untrustedCaFile(); // a CA nobody trusts
QString serverCertFile();
QString serverKeyFile();
} // namespace TestPaths
