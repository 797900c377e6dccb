/*
 * Collects the certificates a TLS peer is checked against. On desktop Linux, TrustSet::read lists
 * the root files kept in OpenSSL's usual places and has fromPemFiles cut them into certificate
 * blocks and parse the distinct ones. Elsewhere, or when those files give no root, the roots come
 * from QSslConfiguration. The extra CA file is read last into a list of its own. The functions
 * share only constants and build their results in local variables, so calls do not depend on one
 * another.
 */
#include "trustset.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <QSslConfiguration>

#include "logcategories.h"

namespace {

// The places OpenSSL-based systems keep their roots, as the TLS backend
// itself looks for them.
const char *const kRootDirectories[] = {
    "/etc/ssl/certs/",   "/usr/lib/ssl/certs/",   "/usr/share/ssl/",    "/usr/local/ssl/",    "/var/ssl/certs/",
    "/usr/local/ssl/certs/", "/etc/openssl/certs/", "/opt/openssl/certs/", "/etc/ssl/",
};
const char *const kRootBundles[] = {
    "/etc/pki/tls/certs/ca-bundle.crt",       // Fedora, Mandriva
    "/usr/local/share/certs/ca-root-nss.crt", // FreeBSD
};

// Appends the DER form of each PEM certificate block of `text`.
void collectDer(const QByteArray &text, QList<QByteArray> *out)
{
    static const QByteArray begin = QByteArrayLiteral("-----BEGIN CERTIFICATE-----");
    static const QByteArray end = QByteArrayLiteral("-----END CERTIFICATE-----");
    qsizetype from = 0;
    for (;;) {
        const qsizetype b = text.indexOf(begin, from);
        if (b < 0)
            return;
        const qsizetype bodyStart = b + begin.size();
        const qsizetype e = text.indexOf(end, bodyStart);
        // A begin line without its end line stops the scan: the blocks before it are kept and the
        // cut-off one is left out.
        if (e < 0)
            return;
        // simplified() turns each run of line breaks and blanks into one space and replace() drops
        // those, so the decoder gets plain base64.
        const QByteArray der = QByteArray::fromBase64(text.mid(bodyStart, e - bodyStart).simplified().replace(' ', ""));
        if (!der.isEmpty())
            out->append(der);
        from = e + end.size();
    }
}

} // namespace

QList<QSslCertificate> TrustSet::fromPemFiles(const QStringList &files, int *parsed)
{
    QList<QSslCertificate> out;
    QSet<QByteArray> seen;
    int count = 0;
    QList<QByteArray> blocks;
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        blocks.clear();
        collectDer(file.readAll(), &blocks);
        for (const QByteArray &der : std::as_const(blocks)) {
            // Compared as DER bytes, before the costly parse: a certificate wrapped differently in
            // two files still counts as the same one. Files holding A, B and A again give two
            // parses.
            if (seen.contains(der))
                continue;
            seen.insert(der);
            // Counts the parse even when it yields a null certificate, so the count can exceed the
            // size of the result.
            ++count;
            QSslCertificate cert(der, QSsl::Der);
            if (!cert.isNull())
                out << cert;
        }
    }
    if (parsed)
        *parsed = count;
    return out;
}

QStringList TrustSet::systemRootFiles()
{
    QStringList files;
    QSet<QString> known;
    const auto add = [&](const QString &path) {
        // A missing file or a dangling link has an empty canonical path and is dropped; links to
        // one file share its path, so it is listed once.
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!canonical.isEmpty() && !known.contains(canonical)) {
            known.insert(canonical);
            files << canonical;
        }
    };
    for (const char *bundle : kRootBundles)
        add(QString::fromLatin1(bundle));
    for (const char *directory : kRootDirectories) {
        QDirIterator it(QString::fromLatin1(directory), {QStringLiteral("*.pem"), QStringLiteral("*.crt")},
                        QDir::Files);
        QStringList here;
        while (it.hasNext())
            here << it.next();
        here.sort(); // a stable order, whatever the directory's
        for (const QString &path : std::as_const(here))
            add(path);
    }
    return files;
}

TrustSet TrustSet::read(const QString &extraCaFile)
{
    TrustSet set;
#if defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
    set.roots = fromPemFiles(systemRootFiles(), &set.parsed);
    if (set.roots.isEmpty()) // none where OpenSSL systems keep them: ask the TLS backend
        set.roots = QSslConfiguration::systemCaCertificates();
#else
    set.roots = QSslConfiguration::systemCaCertificates();
    set.parsed = int(set.roots.size());
#endif
    if (!extraCaFile.isEmpty()) {
        set.extra = QSslCertificate::fromPath(extraCaFile, QSsl::Pem);
        set.parsed += int(set.extra.size());
        if (set.extra.isEmpty())
            qCWarning(lcFoundation) << "no certificate in" << extraCaFile;
    }
    return set;
}
