/*
 * Reads three strings from the version resource of a program file. The whole block is loaded into
 * a buffer, and each string is looked up there and copied out, so the result outlives the buffer.
 * A missing string becomes an empty text, while a block that cannot be read gives no result at
 * all.
 */
#include "VersionBlock.h"

#include <windows.h>

#include <vector>

namespace win {
namespace {
std::wstring entry(const std::vector<BYTE>& block, const wchar_t* name)
{
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || !value || length == 0)
        return {};
    return std::wstring(static_cast<const wchar_t*>(value), wcsnlen(static_cast<const wchar_t*>(value), length));
}
} // namespace

std::optional<VersionStrings> readVersionBlock(const std::wstring& programPath)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(programPath.c_str(), &ignored);
    if (size == 0)
        return std::nullopt;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(programPath.c_str(), 0, size, block.data()))
        return std::nullopt;
    VersionStrings strings;
    strings.productVersion = entry(block, L"ProductVersion");
    // "1.4.2+ab12" becomes "1.4.2"; without a plus, find gives npos and the whole text stays.
    strings.productVersion = strings.productVersion.substr(0, strings.productVersion.find(L'+'));
    strings.productName = entry(block, L"ProductName");
    strings.internalName = entry(block, L"InternalName");
    return strings;
}

std::optional<VersionStrings> ownVersionBlock()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return std::nullopt;
        // A length equal to the buffer size means the path was cut off, so the buffer doubles and
        // the call is repeated.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return readVersionBlock(path);
}
} // namespace win
