/*
 * Computes a SHA-1 digest piece by piece through CNG. The constructor opens the provider and the
 * hash, update feeds bytes in order, and finish gives the digest once. A failure at any step sets
 * one shared flag that makes later calls of update and finish fail too, so checking the result of
 * finish is enough.
 */
#include "Sha1.h"

#include <windows.h>

#include <bcrypt.h>
#include <limits>

namespace win {

Sha1::Sha1()
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // The object buffer may be left to the provider (null, 0) since Windows 7.
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA1_ALGORITHM, nullptr, 0) < 0 ||
        BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) < 0) {
        m_failed = true;
    }
    m_algorithm = algorithm;
    m_hash = hash;
}

Sha1::~Sha1()
{
    // The hash goes first, since it was created from the provider closed after it.
    if (m_hash)
        BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(m_hash));
    if (m_algorithm)
        BCryptCloseAlgorithmProvider(static_cast<BCRYPT_ALG_HANDLE>(m_algorithm), 0);
}

bool Sha1::update(const void* data, size_t size)
{
    auto* bytes = static_cast<UCHAR*>(const_cast<void*>(data));
    while (!m_failed && size > 0) {
        // CNG takes a 32-bit length: 5 GiB goes in as 4294967295 bytes and then 1073741825.
        const ULONG piece = ULONG(std::min<size_t>(size, std::numeric_limits<ULONG>::max()));
        if (BCryptHashData(static_cast<BCRYPT_HASH_HANDLE>(m_hash), bytes, piece, 0) < 0)
            m_failed = true;
        bytes += piece;
        size -= piece;
    }
    return !m_failed;
}

std::optional<std::array<std::uint8_t, 20>> Sha1::finish()
{
    std::array<std::uint8_t, 20> digest{};
    if (m_failed ||
        BCryptFinishHash(static_cast<BCRYPT_HASH_HANDLE>(m_hash), digest.data(), ULONG(digest.size()), 0) < 0) {
        m_failed = true;
        return std::nullopt;
    }
    m_failed = true; // a CNG hash is spent once finished
    return digest;
}

} // namespace win
