#pragma once

#include <QByteArray>
#include <QFuture>
#include <optional>

// Seals a secret so that only this user on this machine can read it back.
class KeySealer {
public:
    virtual ~KeySealer() = default;
    // Empty when sealing is impossible; the caller then stores nothing rather than clear text.
    virtual std::optional<QByteArray> seal(const QByteArray& plain) = 0;
    // None when the blob was not sealed for this user or is damaged.
    virtual std::optional<QByteArray> unseal(const QByteArray& sealed) = 0;
    // Tag stored next to the blob so a store can tell which sealing it holds.
    virtual const char* scheme() const = 0;
    // Finishes when the key is at hand without blocking the caller: a sealing whose key needs
    // a slow source (a keyring that may be locked) fetches it in the background. Sealing before
    // then still works, with the key that is at hand.
    virtual QFuture<void> prepare() { return QtFuture::makeReadyFuture(); }
};
