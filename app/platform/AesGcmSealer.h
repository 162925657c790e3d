#pragma once

#include "KeySealer.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class QObject;
template <typename T> class QPromise;

// AES-256-GCM with a per-user key. The key comes from the desktop's keyring when one answers,
// otherwise from a key file that only the user can read. Each sealed value records which of the
// two sealed it, so a keyring that answers on one start and not on another loses nothing.
class AesGcmSealer final : public KeySealer {
public:
    // Fetches the keyring's key, creating it there when the keyring holds none; nothing when no
    // keyring can be used. Runs on a worker thread: it may wait for the user to unlock the keyring.
    using KeyringKeySource = std::function<std::optional<QByteArray>()>;
    static constexpr std::chrono::milliseconds defaultKeyringDeadline{20000};

    // The desktop's Secret Service, when a session bus is there to reach it through.
    static KeyringKeySource secretService();

    // `keyring` empty: the key file alone (tests, and machines without a keyring).
    explicit AesGcmSealer(QString keyFile, KeyringKeySource keyring = {},
                          std::chrono::milliseconds keyringDeadline = defaultKeyringDeadline);
    ~AesGcmSealer() override;

    std::optional<QByteArray> seal(const QByteArray& plain) override;
    std::optional<QByteArray> unseal(const QByteArray& sealed) override;
    const char* scheme() const override { return "aes256gcm"; }
    // Asks the keyring once; finishes with its answer or at the deadline, whichever comes first.
    QFuture<void> prepare() override;

private:
    void settle(std::optional<QByteArray> keyringKey);
    std::optional<QByteArray> keyFromFile(bool createIfMissing);

    QString m_keyFile;
    KeyringKeySource m_keyring;
    std::chrono::milliseconds m_keyringDeadline;
    std::unique_ptr<QObject> m_waiter; // owns what waits for the keyring; gone with the sealer
    std::shared_ptr<QPromise<void>> m_ready;
    std::optional<QFuture<void>> m_prepared;
    bool m_settled = false;
    std::optional<QByteArray> m_keyringKey; // set once the keyring answered in time
    std::optional<QByteArray> m_fileKey;
};
