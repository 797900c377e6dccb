/*
 * Encrypts text with AES-256-GCM and keeps the key either in memory or in the credential store. A
 * sealed text is the prefix followed by the Base64 form of nonce, ciphertext and tag, in that
 * order; open takes it apart by the same fixed lengths and needs the same key and label. Failures
 * come back as an empty optional, an unreachable answer or false.
 */
#include "configvault.h"

#include "credentialstore.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

// These lengths and the prefix define the stored format: changing one makes texts that are already
// sealed unreadable.
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
const QString kSealPrefix = QStringLiteral("lvseal1:");

struct CipherContext
{
    // The destructor releases the context on each early return; freeing a null context does
    // nothing.
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

} // namespace

QCoro::Task<ConfigKeyStore::ReadAnswer> MemoryConfigKeyStore::readKey()
{
    ReadAnswer a;
    // Reachability is reported apart from the key, so a caller can tell an unavailable store from
    // one that holds no key.
    a.reachable = m_reachable;
    if (m_reachable)
        a.key = m_key;
    co_return a;
}

QCoro::Task<bool> MemoryConfigKeyStore::writeKey(QByteArray key)
{
    if (!m_reachable)
        co_return false;
    m_key = std::move(key);
    co_return true;
}

CredentialStore &CredentialConfigKeyStore::store() const
{
    // A store that was handed in takes precedence over the shared instance.
    return m_store ? *m_store : CredentialStore::instance();
}

QCoro::Task<ConfigKeyStore::ReadAnswer> CredentialConfigKeyStore::readKey()
{
    const CredentialStore::Answer a = co_await store().read(QString::fromLatin1(kKeyName));
    ReadAnswer out;
    out.reachable = a.reachable();
    if (a.outcome == CredentialStore::Outcome::Done && a.value)
        out.key = QByteArray::fromBase64(a.value->toLatin1());
    co_return out;
}

QCoro::Task<bool> CredentialConfigKeyStore::writeKey(QByteArray key)
{
    // The store takes text, and raw key bytes would not survive as a string, hence Base64 here and
    // its reversal in readKey.
    const CredentialStore::Answer a =
        co_await store().write(QString::fromLatin1(kKeyName), QString::fromLatin1(key.toBase64()));
    co_return a.outcome == CredentialStore::Outcome::Done;
}

namespace ConfigSeal {

std::optional<QByteArray> newKey()
{
    QByteArray key(kKeyBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), kKeyBytes) != 1)
        return std::nullopt;
    return key;
}

std::optional<QString> seal(const QByteArray &key, const QString &plain, const QString &label)
{
    if (key.size() != kKeyBytes)
        return std::nullopt;
    // Each call draws a new nonce, because GCM loses its protection when a nonce repeats under one
    // key. Sealing the same text twice therefore gives different results.
    QByteArray nonce(kNonceBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), kNonceBytes) != 1)
        return std::nullopt;
    const QByteArray input = plain.toUtf8();
    // The label is authenticated but neither encrypted nor stored in the result, so the caller
    // must supply it again to open the text.
    const QByteArray aad = label.toUtf8();
    CipherContext c;
    if (!c.ctx)
        return std::nullopt;
    QByteArray out(input.size() + 16, '\0');
    int len = 0;
    int total = 0;
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *n = reinterpret_cast<const unsigned char *>(nonce.constData());
    // The order is fixed: choose the cipher, set the nonce length, then give key and nonce. The
    // label goes in before the text, and a null output pointer marks it as associated data.
    if (EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1
        || EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, k, n) != 1
        || EVP_EncryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char *>(aad.constData()),
                             static_cast<int>(aad.size()))
               != 1
        || EVP_EncryptUpdate(c.ctx, reinterpret_cast<unsigned char *>(out.data()), &len,
                             reinterpret_cast<const unsigned char *>(input.constData()),
                             static_cast<int>(input.size()))
               != 1)
        return std::nullopt;
    total = len;
    if (EVP_EncryptFinal_ex(c.ctx, reinterpret_cast<unsigned char *>(out.data()) + total, &len) != 1)
        return std::nullopt;
    total += len;
    out.truncate(total);
    QByteArray tag(kTagBytes, '\0');
    // The tag exists only after the final step has succeeded.
    if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, tag.data()) != 1)
        return std::nullopt;
    // A 5-byte text gives 12 + 5 + 16 = 33 bytes, which is 44 Base64 characters after the 8 of the
    // prefix.
    return kSealPrefix + QString::fromLatin1((nonce + out + tag).toBase64());
}

std::optional<QString> open(const QByteArray &key, const QString &sealed, const QString &label)
{
    if (key.size() != kKeyBytes || !sealed.startsWith(kSealPrefix))
        return std::nullopt;
    // Decoding stops at an invalid character instead of skipping it, so damaged text is refused
    // here.
    const auto decoded = QByteArray::fromBase64Encoding(sealed.mid(kSealPrefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // 28 bytes is the sealed form of an empty text; anything shorter would make the body length
    // below negative.
    if (!decoded || decoded.decoded.size() < kNonceBytes + kTagBytes)
        return std::nullopt;
    const QByteArray &blob = decoded.decoded;
    const QByteArray nonce = blob.left(kNonceBytes);
    const QByteArray body = blob.mid(kNonceBytes, blob.size() - kNonceBytes - kTagBytes);
    QByteArray tag = blob.right(kTagBytes);
    const QByteArray aad = label.toUtf8();
    CipherContext c;
    if (!c.ctx)
        return std::nullopt;
    QByteArray out(body.size() + 16, '\0');
    int len = 0;
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *n = reinterpret_cast<const unsigned char *>(nonce.constData());
    if (EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1
        || EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, k, n) != 1
        || EVP_DecryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char *>(aad.constData()),
                             static_cast<int>(aad.size()))
               != 1
        || EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char *>(out.data()), &len,
                             reinterpret_cast<const unsigned char *>(body.constData()),
                             static_cast<int>(body.size()))
               != 1)
        return std::nullopt;
    int total = len;
    // The expected tag has to be set before the final step, which compares it with the computed
    // one.
    if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1)
        return std::nullopt;
    // Until this succeeds the decrypted bytes are unverified, so they leave the function only
    // afterwards.
    if (EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char *>(out.data()) + total, &len) != 1)
        return std::nullopt; // wrong key, wrong label, or changed text
    total += len;
    out.truncate(total);
    return QString::fromUtf8(out);
}

} // namespace ConfigSeal
