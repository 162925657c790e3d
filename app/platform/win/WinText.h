#pragma once

#include <string>
#include <string_view>
#include <vector>

// Text at the border between Windows (UTF-16) and the client (UTF-8).
namespace win {
// Invalid UTF-16 (a lone surrogate) gives an empty text, never a replacement character.
std::string utf8FromWide(const wchar_t* text);
std::wstring wideFromUtf8(std::string_view text);
// The arguments of a command line after the program path, as UTF-8; an argument that cannot be
// converted is an empty text in its place.
std::vector<std::string> collectArguments(const wchar_t* commandLine);
} // namespace win
