/*
 * Converts text between UTF-16 and UTF-8 and splits a command line into UTF-8 arguments. Each
 * conversion runs twice, first to learn the length and then to fill a buffer of that size.
 */
#include "WinText.h"

#include <windows.h>
#include <shellapi.h>

namespace win {

std::string utf8FromWide(const wchar_t* text)
{
    if (!text)
        return {};
    // With -1 as the input length the result counts the terminator: "abc" gives 4.
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    if (length == 0)
        return {};
    std::string utf8(size_t(length), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, utf8.data(), length, nullptr, nullptr) == 0)
        return {};
    utf8.resize(size_t(length) - 1); // the terminator
    return utf8;
}

std::wstring wideFromUtf8(std::string_view text)
{
    if (text.empty())
        return {};
    // Without flags, invalid UTF-8 does not fail but turns into replacement characters.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

std::vector<std::string> collectArguments(const wchar_t* commandLine)
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** split = CommandLineToArgvW(commandLine, &count);
    if (!split)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(utf8FromWide(split[i]));
    // The array and its strings are one block, released by this single call.
    LocalFree(split);
    return arguments;
}

} // namespace win
