#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

// The certificates a TLS peer is verified against: the system's trusted
// roots and the installation's extra CA file. Reading them parses a few
// hundred certificates, so the app does it once, on a worker thread
// (everything here is safe to call on any thread). Linux lists most roots
// twice, in the bundle and as files of their own; each distinct certificate
// is parsed once.
class TrustSet
{
public:
    QList<QSslCertificate> roots; // the system's, each once
    QList<QSslCertificate> extra; // from the extra CA file
    int parsed = 0;               // certificates parsed to build this set

    // The system's roots plus the certificates of extraCaFile (none when
    // empty; a file without a certificate is logged and adds nothing).
    static TrustSet read(const QString &extraCaFile);
    // Every distinct certificate in PEM files, in the order first seen.
    // `parsed`, when given, receives how many were parsed.
    static QList<QSslCertificate> fromPemFiles(const QStringList &files, int *parsed = nullptr);
    // The files the system's roots are read from (bundles and single
    // certificates, each file once).
    static QStringList systemRootFiles();

    QList<QSslCertificate> all() const { return roots + extra; }
};
