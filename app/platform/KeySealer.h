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
    // Starts fetching the key that some values need from a slow source (a keyring that may be
    // locked and ask the user), once, without blocking the caller. Finishes when the key is at
    // hand, when the source has answered without one, or at the source's deadline, whichever
    // comes first. Sealing before then still works, with the key that is at hand; a key that
    // comes after the deadline is still taken (see `answered`).
    virtual QFuture<void> prepare() { return QtFuture::makeReadyFuture(); }
    // Finishes once the slow source has answered, however long that took; only after prepare().
    virtual QFuture<void> answered() { return QtFuture::makeReadyFuture(); }
    // Whether opening `sealed` needs the key that prepare() fetches.
    virtual bool needsPreparation(const QByteArray& sealed) const
    {
        Q_UNUSED(sealed);
        return false;
    }
};
