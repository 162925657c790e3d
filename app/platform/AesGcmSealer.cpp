// libsecret pulls in GLib, whose headers use names that Qt defines as keywords: keep it first.
#ifdef ORVANE_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

#include "AesGcmSealer.h"

#include <QDir>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include "AtomicFile.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <thread>
#include <type_traits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int keyBytes = 32;
constexpr int nonceBytes = 12;
constexpr int tagBytes = 16;
// Version 1 does not say which key sealed it; version 2 names its key in the byte after.
constexpr char legacyVersion = 1;
constexpr char formatVersion = 2;
constexpr char keyringSource = 'k';
constexpr char fileSource = 'f';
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
SecretSchema sealKeySchema(SecretSchemaFlags flags)
{
    return {"net.orvane.SealKey",
            flags,
            {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
            0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}

const SecretSchema* keySchema()
{
    static const SecretSchema schema = sealKeySchema(SECRET_SCHEMA_NONE);
    return &schema;
}

// The same item, matched by its attributes alone. gnome-keyring may not match the schema name of
// an item in a collection it has just locked, so a search that names it can answer "none" for a
// key that exists; asking whether one exists must never miss it.
const SecretSchema* anyNameSchema()
{
    static const SecretSchema schema = sealKeySchema(SECRET_SCHEMA_DONT_MATCH_NAME);
    return &schema;
}

// The keyring library, and GLib's object system and I/O stack behind it, are well over a
// megabyte resident: loaded only when there is a session bus to reach a keyring through.
struct SecretServiceCalls {
    using GetService = SecretService* (*)(SecretServiceFlags, GCancellable*, GError**);
    using BuildAttributes = GHashTable* (*)(const SecretSchema*, ...);
    using SearchPaths = gboolean (*)(SecretService*, const SecretSchema*, GHashTable*, GCancellable*, gchar***,
                                     gchar***, GError**);
    using Lookup = gchar* (*)(const SecretSchema*, GCancellable*, GError**, ...);
    using Store = gboolean (*)(const SecretSchema*, const gchar*, const gchar*, const gchar*, GCancellable*,
                               GError**, ...);
    using Free = void (*)(gchar*);
    using Unref = void (*)(gpointer);
    GetService getService = nullptr;
    BuildAttributes buildAttributes = nullptr;
    SearchPaths searchPaths = nullptr;
    Lookup lookup = nullptr;
    Store store = nullptr;
    Free free = nullptr;
    Unref unrefObject = nullptr; // GObject's, found through the keyring library
};

const SecretServiceCalls* secretServiceCalls()
{
    static const SecretServiceCalls calls = [] {
        SecretServiceCalls found;
        QLibrary library(QStringLiteral("secret-1"), 0);
        if (!library.load())
            return found;
        const auto resolve = [&library](auto& call, const char* name) {
            call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(library.resolve(name));
            return call != nullptr;
        };
        if (!resolve(found.getService, "secret_service_get_sync") ||
            !resolve(found.buildAttributes, "secret_attributes_build") ||
            !resolve(found.searchPaths, "secret_service_search_for_dbus_paths_sync") ||
            !resolve(found.lookup, "secret_password_lookup_sync") ||
            !resolve(found.store, "secret_password_store_sync") || !resolve(found.free, "secret_password_free") ||
            !resolve(found.unrefObject, "g_object_unref"))
            found = {};
        return found; // the library stays loaded for the rest of the run
    }();
    return calls.lookup ? &calls : nullptr;
}

// What the keyring holds under the key's attributes.
struct StoredKey {
    enum Kind {
        Found,       // `key` is what it holds (perhaps damaged)
        Absent,      // it says it holds no such key: one may be made
        Unavailable, // no answer, a failure, or a key that stays locked (the unlock was dismissed)
    } kind;
    QByteArray key;
};

// Which items carry the key's attributes, asked without unlocking anything, in any collection and
// whatever schema they were made with. None when the keyring gives no answer.
struct KeyItems {
    bool any = false;
    bool anyLocked = false;
};

std::optional<KeyItems> searchKeyItems(const SecretServiceCalls& calls, SecretService* service)
{
    GHashTable* attributes = calls.buildAttributes(keySchema(), "purpose", "apikey-seal", nullptr);
    gchar** unlocked = nullptr;
    gchar** locked = nullptr;
    GError* error = nullptr;
    const gboolean searched = calls.searchPaths(service, anyNameSchema(), attributes, nullptr, &unlocked, &locked, &error);
    KeyItems found;
    found.anyLocked = locked && locked[0];
    found.any = found.anyLocked || (unlocked && unlocked[0]);
    g_strfreev(unlocked);
    g_strfreev(locked);
    g_hash_table_unref(attributes);
    if (error)
        g_error_free(error);
    return searched ? std::optional(found) : std::nullopt;
}

StoredKey lookupSecretServiceKey()
{
    const SecretServiceCalls* calls = secretServiceCalls();
    if (!calls)
        return {StoredKey::Unavailable, {}};
    GError* error = nullptr;
    SecretService* service = calls->getService(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) {
        if (error)
            g_error_free(error);
        return {StoredKey::Unavailable, {}};
    }
    // Asked first whether such an item exists, locked or not. A lookup alone answers "nothing"
    // both when there is none and when the user dismissed the prompt to unlock the one there is.
    const std::optional<KeyItems> before = searchKeyItems(*calls, service);
    if (!before || !before->any) {
        calls->unrefObject(service);
        return {before ? StoredKey::Absent : StoredKey::Unavailable, {}};
    }
    // There is one: this unlocks ours where needed (the user may be asked) and reads it.
    gchar* stored = calls->lookup(keySchema(), nullptr, &error, "purpose", "apikey-seal", nullptr);
    if (error) {
        g_error_free(error);
        calls->unrefObject(service);
        return {StoredKey::Unavailable, {}};
    }
    if (stored) {
        calls->unrefObject(service);
        const QByteArray key = QByteArray::fromBase64(QByteArray(stored));
        calls->free(stored);
        return {StoredKey::Found, key};
    }
    // Nothing of ours could be read. While an item with the attributes is locked it may be ours
    // (gnome-keyring may not even show the schema of an item it has just locked): never replaced
    // by a new key. When every such item is unlocked, the lookup would have read ours: they are
    // other programs' items that happen to carry the same attribute. Asked again, in case a
    // collection was locked meanwhile.
    const std::optional<KeyItems> after = before->anyLocked ? before : searchKeyItems(*calls, service);
    calls->unrefObject(service);
    if (!after || after->anyLocked)
        return {StoredKey::Unavailable, {}};
    return {StoredKey::Absent, {}};
}

bool storeSecretServiceKey(const QByteArray& key)
{
    const SecretServiceCalls* calls = secretServiceCalls();
    if (!calls)
        return false;
    GError* error = nullptr;
    const QByteArray encoded = key.toBase64();
    const gboolean ok = calls->store(keySchema(), SECRET_COLLECTION_DEFAULT, "Orvane key protection",
                                       encoded.constData(), nullptr, &error, "purpose", "apikey-seal", nullptr);
    if (error)
        g_error_free(error);
    return ok;
}
#endif

// What precedes a value: the format version and the key that sealed it.
QByteArray header(char source)
{
    QByteArray bytes(1, formatVersion);
    bytes.append(source);
    return bytes;
}

std::optional<QByteArray> encrypt(const QByteArray& key, const QByteArray& header, const QByteArray& plain)
{
    const auto nonce = randomBytes(nonceBytes);
    if (!nonce)
        return std::nullopt;
    const QByteArray aad = QByteArray(additionalData) + header;
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    QByteArray cipher(plain.size(), Qt::Uninitialized);
    QByteArray tag(tagBytes, Qt::Uninitialized);
    int length = 0;
    int tail = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, u(key), u(*nonce)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &length, u(aad), int(aad.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), u(cipher), &length, u(plain), int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), u(cipher) + length, &tail) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tagBytes, u(tag)) != 1)
        return std::nullopt;
    return header + *nonce + cipher + tag;
}

// `body` is nonce, cipher text and tag; `header` is what precedes it, bound in as well.
std::optional<QByteArray> decrypt(const QByteArray& key, const QByteArray& header, const QByteArray& body)
{
    if (body.size() < nonceBytes + tagBytes)
        return std::nullopt;
    const QByteArray aad = QByteArray(additionalData) + header;
    const QByteArray nonce = body.left(nonceBytes);
    const QByteArray cipher = body.mid(nonceBytes, body.size() - nonceBytes - tagBytes);
    QByteArray tag = body.right(tagBytes);
    QByteArray plain(cipher.size(), Qt::Uninitialized);
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int length = 0;
    int tail = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, u(key), u(nonce)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &length, u(aad), int(aad.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), u(plain), &length, u(cipher), int(cipher.size())) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tagBytes, u(tag)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), u(plain) + length, &tail) != 1)
        return std::nullopt;
    return plain;
}

} // namespace

AesGcmSealer::KeyringKeySource AesGcmSealer::secretService()
{
#ifdef ORVANE_HAVE_LIBSECRET
    // The keyring library is loaded only when there is a session bus to reach a keyring through.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return {};
    return []() -> std::optional<QByteArray> {
        const StoredKey stored = lookupSecretServiceKey();
        if (stored.kind == StoredKey::Found) {
            if (stored.key.size() == keyBytes)
                return stored.key;
            return std::nullopt; // damaged: never replaced, values sealed with it depend on it
        }
        // A key is made only where the keyring said it has none: after a failed or dismissed
        // lookup a new one would shadow or replace the one it holds, and lose what that sealed.
        if (stored.kind != StoredKey::Absent)
            return std::nullopt;
        const auto fresh = randomBytes(keyBytes);
        if (fresh && storeSecretServiceKey(*fresh))
            return fresh;
        return std::nullopt;
    };
#else
    return {};
#endif
}

AesGcmSealer::AesGcmSealer(QString keyFile, KeyringKeySource keyring, std::chrono::milliseconds keyringDeadline)
    : m_keyFile(std::move(keyFile)), m_keyring(std::move(keyring)), m_keyringDeadline(keyringDeadline),
      m_waiter(std::make_unique<QObject>())
{
}

AesGcmSealer::~AesGcmSealer() = default;

QFuture<void> AesGcmSealer::prepare()
{
    if (m_prepared)
        return *m_prepared;
    m_ready = std::make_shared<QPromise<void>>();
    m_ready->start();
    m_answered = std::make_shared<QPromise<void>>();
    m_answered->start();
    m_prepared = m_ready->future();
    if (!m_keyring) {
        takeAnswer(std::nullopt);
        return *m_prepared;
    }
    // The keyring may be locked and ask the user for its password: asked on a thread of its
    // own, waited for until the deadline, and taken whenever it answers. A thread still waiting
    // at exit ends with the process.
    auto answer = std::make_shared<QPromise<std::optional<QByteArray>>>();
    answer->start();
    auto* watcher = new QFutureWatcher<std::optional<QByteArray>>(m_waiter.get());
    QObject::connect(watcher, &QFutureWatcherBase::finished, m_waiter.get(), [this, watcher] {
        takeAnswer(watcher->future().resultCount() > 0 ? watcher->result() : std::nullopt);
    });
    watcher->setFuture(answer->future());
    QTimer::singleShot(m_keyringDeadline, m_waiter.get(), [this] { finishWaiting(); });
    std::thread([source = m_keyring, answer] {
        std::optional<QByteArray> key;
        try {
            key = source();
        } catch (const std::exception&) {
        }
        answer->addResult(key);
        answer->finish();
    }).detach();
    return *m_prepared;
}

QFuture<void> AesGcmSealer::answered()
{
    if (!m_answered)
        return QtFuture::makeReadyFuture();
    return m_answered->future();
}

bool AesGcmSealer::needsPreparation(const QByteArray& sealed) const
{
    if (sealed.size() >= 2 && sealed[0] == formatVersion)
        return sealed[1] == keyringSource;
    return sealed.size() >= 1 && sealed[0] == legacyVersion;
}

void AesGcmSealer::takeAnswer(std::optional<QByteArray> keyringKey)
{
    if (keyringKey && keyringKey->size() == keyBytes && !m_keyringKey)
        m_keyringKey = std::move(keyringKey);
    m_answered->finish();
    finishWaiting();
}

void AesGcmSealer::finishWaiting()
{
    if (m_waitOver)
        return;
    m_waitOver = true;
    m_ready->finish();
}

std::optional<QByteArray> AesGcmSealer::keyFromFile(bool createIfMissing)
{
    if (m_fileKey)
        return m_fileKey;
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
            return m_fileKey = key;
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
    return m_fileKey = key;
}

std::optional<QByteArray> AesGcmSealer::seal(const QByteArray& plain)
{
    // The keyring's key once it has answered, otherwise the key file's; the value says which.
    if (m_keyringKey)
        return encrypt(*m_keyringKey, header(keyringSource), plain);
    const auto key = keyFromFile(true);
    if (!key)
        return std::nullopt;
    return encrypt(*key, header(fileSource), plain);
}

std::optional<QByteArray> AesGcmSealer::unseal(const QByteArray& sealed)
{
    if (sealed.size() >= 2 && sealed[0] == formatVersion) {
        const QByteArray head = sealed.left(2);
        if (sealed[1] == keyringSource)
            return m_keyringKey ? decrypt(*m_keyringKey, head, sealed.mid(2)) : std::nullopt;
        if (sealed[1] == fileSource) {
            const auto key = keyFromFile(false);
            return key ? decrypt(*key, head, sealed.mid(2)) : std::nullopt;
        }
        return std::nullopt;
    }
    if (sealed.size() >= 1 && sealed[0] == legacyVersion) {
        // Sealed before values named their key: whichever key opens it sealed it.
        if (m_keyringKey)
            if (auto plain = decrypt(*m_keyringKey, QByteArray(), sealed.mid(1)))
                return plain;
        if (const auto key = keyFromFile(false))
            return decrypt(*key, QByteArray(), sealed.mid(1));
    }
    return std::nullopt;
}
