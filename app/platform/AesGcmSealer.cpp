// libsecret pulls in GLib, whose headers use names that Qt defines as keywords: keep it first.
#ifdef ORVANE_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

#include "AesGcmSealer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include "AtomicFile.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int keyBytes = 32;
constexpr int nonceBytes = 12;
constexpr int tagBytes = 16;
constexpr char formatVersion = 1;
constexpr char additionalData[] = "orvane-apikey-v1";

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::optional<QByteArray> randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        return std::nullopt;
    return bytes;
}

auto* u(QByteArray& b) { return reinterpret_cast<unsigned char*>(b.data()); }
auto* u(const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); }

#ifdef ORVANE_HAVE_LIBSECRET
const SecretSchema* keySchema()
{
    static const SecretSchema schema = {
        "net.orvane.SealKey",
        SECRET_SCHEMA_NONE,
        {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// The keyring library, and GLib's object system and I/O stack behind it, are well over a
// megabyte resident: loaded only when there is a session bus to reach a keyring through.
struct SecretServiceCalls {
    using Lookup = gchar* (*)(const SecretSchema*, GCancellable*, GError**, ...);
    using Store = gboolean (*)(const SecretSchema*, const gchar*, const gchar*, const gchar*, GCancellable*,
                               GError**, ...);
    using Free = void (*)(gchar*);
    Lookup lookup = nullptr;
    Store store = nullptr;
    Free free = nullptr;
};

const SecretServiceCalls* secretService()
{
    static const SecretServiceCalls calls = [] {
        SecretServiceCalls found;
        QLibrary library(QStringLiteral("secret-1"), 0);
        if (!library.load())
            return found;
        found.lookup = reinterpret_cast<SecretServiceCalls::Lookup>(library.resolve("secret_password_lookup_sync"));
        found.store = reinterpret_cast<SecretServiceCalls::Store>(library.resolve("secret_password_store_sync"));
        found.free = reinterpret_cast<SecretServiceCalls::Free>(library.resolve("secret_password_free"));
        if (!found.lookup || !found.store || !found.free)
            found = {};
        return found; // the library stays loaded for the rest of the run
    }();
    return calls.lookup ? &calls : nullptr;
}

// nullopt: no Secret Service to ask; an empty array: it answered but holds no key yet.
std::optional<QByteArray> lookupSecretServiceKey()
{
    const SecretServiceCalls* service = secretService();
    if (!service)
        return std::nullopt;
    GError* error = nullptr;
    gchar* stored = service->lookup(keySchema(), nullptr, &error, "purpose", "apikey-seal", nullptr);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    QByteArray key;
    if (stored) {
        key = QByteArray::fromBase64(QByteArray(stored));
        service->free(stored);
    }
    return key;
}

bool storeSecretServiceKey(const QByteArray& key)
{
    const SecretServiceCalls* service = secretService();
    if (!service)
        return false;
    GError* error = nullptr;
    const QByteArray encoded = key.toBase64();
    const gboolean ok = service->store(keySchema(), SECRET_COLLECTION_DEFAULT, "Orvane key protection",
                                       encoded.constData(), nullptr, &error, "purpose", "apikey-seal", nullptr);
    if (error)
        g_error_free(error);
    return ok;
}
#endif

} // namespace

AesGcmSealer::AesGcmSealer(QString keyFile, bool useSecretService)
    : m_keyFile(std::move(keyFile)), m_useSecretService(useSecretService)
{
}

std::optional<QByteArray> AesGcmSealer::keyFromFile(bool createIfMissing)
{
    QFile file(m_keyFile);
    if (file.open(QIODevice::ReadOnly)) {
        // The key must be this user's alone: another owner's file is refused; one restored
        // readable by others is narrowed to the owner before it is used.
        struct stat status {};
        if (::fstat(file.handle(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
            return std::nullopt;
        if ((status.st_mode & 077) != 0 && ::fchmod(file.handle(), 0600) != 0)
            return std::nullopt;
        const QByteArray key = file.readAll();
        if (key.size() == keyBytes)
            return key;
        return std::nullopt; // damaged: never replace it silently, old blobs depend on it
    }
    if (!createIfMissing || file.exists())
        return std::nullopt;
    const auto key = randomBytes(keyBytes);
    if (!key)
        return std::nullopt;
    const QFileInfo info(m_keyFile);
    if (!QDir().mkpath(info.absolutePath()))
        return std::nullopt;
    QFile::setPermissions(info.absolutePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!writeFileAtomically(m_keyFile, *key, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return std::nullopt;
    return key;
}

std::optional<QByteArray> AesGcmSealer::userKey(bool createIfMissing)
{
    if (m_key)
        return m_key;
#ifdef ORVANE_HAVE_LIBSECRET
    if (m_useSecretService && !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        if (auto stored = lookupSecretServiceKey()) {
            if (stored->size() == keyBytes)
                return m_key = *stored;
            if (stored->isEmpty() && createIfMissing) {
                const auto fresh = randomBytes(keyBytes);
                if (fresh && storeSecretServiceKey(*fresh))
                    return m_key = *fresh;
            }
        }
    }
#else
    Q_UNUSED(m_useSecretService);
#endif
    if (auto key = keyFromFile(createIfMissing))
        return m_key = *key;
    return std::nullopt;
}

std::optional<QByteArray> AesGcmSealer::seal(const QByteArray& plain)
{
    const auto key = userKey(true);
    const auto nonce = randomBytes(nonceBytes);
    if (!key || !nonce)
        return std::nullopt;
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    QByteArray cipher(plain.size(), Qt::Uninitialized);
    QByteArray tag(tagBytes, Qt::Uninitialized);
    int length = 0;
    int tail = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, u(*key), u(*nonce)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &length,
                          reinterpret_cast<const unsigned char*>(additionalData),
                          int(sizeof additionalData - 1)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), u(cipher), &length, u(plain), int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), u(cipher) + length, &tail) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tagBytes, u(tag)) != 1)
        return std::nullopt;
    return QByteArray(1, formatVersion) + *nonce + cipher + tag;
}

std::optional<QByteArray> AesGcmSealer::unseal(const QByteArray& sealed)
{
    if (sealed.size() < 1 + nonceBytes + tagBytes || sealed[0] != formatVersion)
        return std::nullopt;
    const auto key = userKey(false);
    if (!key)
        return std::nullopt;
    const QByteArray nonce = sealed.mid(1, nonceBytes);
    const QByteArray cipher = sealed.mid(1 + nonceBytes, sealed.size() - 1 - nonceBytes - tagBytes);
    QByteArray tag = sealed.right(tagBytes);
    QByteArray plain(cipher.size(), Qt::Uninitialized);
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int length = 0;
    int tail = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, u(*key), u(nonce)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &length,
                          reinterpret_cast<const unsigned char*>(additionalData),
                          int(sizeof additionalData - 1)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), u(plain), &length, u(cipher), int(cipher.size())) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tagBytes, u(tag)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), u(plain) + length, &tail) != 1)
        return std::nullopt;
    return plain;
}
