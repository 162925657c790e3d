#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace win {
// SHA-1 from the system's own cryptography (CNG), so the Windows client needs no OpenSSL.
class Sha1 {
public:
    Sha1();
    ~Sha1();
    Sha1(const Sha1&) = delete;
    Sha1& operator=(const Sha1&) = delete;

    // False once the system refused a step; the digest is then empty.
    bool update(const void* data, size_t size);
    std::optional<std::array<std::uint8_t, 20>> finish();

private:
    void* m_algorithm = nullptr;
    void* m_hash = nullptr;
    bool m_failed = false;
};
} // namespace win
