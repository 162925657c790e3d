/*
 * Seals and opens byte strings with DPAPI under the current user's key. Both directions hand the
 * system's output buffer to one helper, which copies it and disposes of it.
 */
#include "DataProtection.h"

#include <windows.h>
#include <dpapi.h>

namespace win {
namespace {
std::optional<std::string> takeBlob(DATA_BLOB& blob)
{
    std::string bytes(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
    // Wiped before it is freed: after unprotectForUser this buffer holds the plain text.
    SecureZeroMemory(blob.pbData, blob.cbData);
    LocalFree(blob.pbData);
    return bytes;
}
} // namespace

std::optional<std::string> protectForUser(const std::string& plain)
{
    // DATA_BLOB has no const pointer, hence the cast; the call only reads its input.
    DATA_BLOB in{DWORD(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"Orvane", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    return takeBlob(out);
}

std::optional<std::string> unprotectForUser(const std::string& sealed)
{
    DATA_BLOB in{DWORD(sealed.size()), reinterpret_cast<BYTE*>(const_cast<char*>(sealed.data()))};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    return takeBlob(out);
}
} // namespace win
