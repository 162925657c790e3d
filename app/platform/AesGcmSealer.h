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
    // Fetches the keyring's key, creating it there only when the keyring says it holds none;
    // nothing when no keyring can be used, or when the key it holds stays locked (a dismissed
    // unlock prompt). Runs on a worker thread: it may wait for the user to unlock the keyring.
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
    // An answer after the deadline is still taken.
    QFuture<void> prepare() override;
    QFuture<void> answered() override;
    // Values the keyring's key sealed, and those of the first format, which may be such values.
    bool needsPreparation(const QByteArray& sealed) const override;

private:
    void takeAnswer(std::optional<QByteArray> keyringKey);
    void finishWaiting();
    std::optional<QByteArray> keyFromFile(bool createIfMissing);

    QString m_keyFile;
    KeyringKeySource m_keyring;
    std::chrono::milliseconds m_keyringDeadline;
    std::unique_ptr<QObject> m_waiter; // owns what waits for the keyring; gone with the sealer
    std::shared_ptr<QPromise<void>> m_ready;
    std::shared_ptr<QPromise<void>> m_answered;
    std::optional<QFuture<void>> m_prepared;
    bool m_waitOver = false;
    std::optional<QByteArray> m_keyringKey; // set once the keyring answered with its key
    std::optional<QByteArray> m_fileKey;
};
