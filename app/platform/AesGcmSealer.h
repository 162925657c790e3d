#pragma once

#include "KeySealer.h"

#include <QString>
#include <functional>

// AES-256-GCM with a per-user key. The key comes from the desktop's Secret Service when one
// runs, otherwise from a key file that only the user can read.
class AesGcmSealer final : public KeySealer {
public:
    // `keyFile` is used when no Secret Service answers; `useSecretService` is off in tests.
    AesGcmSealer(QString keyFile, bool useSecretService);

    std::optional<QByteArray> seal(const QByteArray& plain) override;
    std::optional<QByteArray> unseal(const QByteArray& sealed) override;
    const char* scheme() const override { return "aes256gcm"; }

private:
    std::optional<QByteArray> userKey(bool createIfMissing);
    std::optional<QByteArray> keyFromFile(bool createIfMissing);

    QString m_keyFile;
    bool m_useSecretService;
    std::optional<QByteArray> m_key;
};
