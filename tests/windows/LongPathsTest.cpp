// Folders nested past MAX_PATH (260 characters), as a user's planet folder may be.
#include "win/LongPaths.h"

#include "WinTestFolders.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Makes each level with its extended form, which CreateDirectoryW takes at any length.
std::wstring makeNested(const std::wstring& base, size_t atLeast)
{
    // Each pass adds 44 characters, the backslash included, so the result may overshoot `atLeast`
    // by up to 43: a base of 60 with 320 asked for gets six levels and ends at 324.
    std::wstring path = base;
    while (path.size() < atLeast) {
        path += L"\\planets in a folder with a rather long name";
        // One call makes one level only, so the parent has to exist already. The result isn't
        // looked at here; the caller checks the finished folder.
        CreateDirectoryW(win::extendedPath(path).c_str(), nullptr);
    }
    return path;
}

// Leaves an empty file, emptying one that is already there. ASSERT_NE needs a void function and
// returns from this helper alone, so the calling test runs on after a failure.
void writeFile(const std::wstring& path)
{
    const HANDLE file = CreateFileW(win::extendedPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
}

TEST(LongPaths, TheExtendedFormOfDrivePathsSharesAndRelativePaths)
{
    EXPECT_EQ(win::extendedPath(L"C:\\a\\b"), L"\\\\?\\C:\\a\\b");
    // Windows takes what follows the prefix literally, so slashes and dot parts must be resolved
    // first: `.` drops out and `..` cancels `c`, leaving `C:\a\b`.
    EXPECT_EQ(win::extendedPath(L"C:/a/./c/../b"), L"\\\\?\\C:\\a\\b");
    EXPECT_EQ(win::extendedPath(L"\\\\server\\share\\planets"), L"\\\\?\\UNC\\server\\share\\planets");
    EXPECT_EQ(win::extendedPath(L"\\\\?\\C:\\already"), L"\\\\?\\C:\\already");
    EXPECT_EQ(win::extendedPath(L"\\\\.\\pipe\\Orvane"), L"\\\\.\\pipe\\Orvane");
    EXPECT_EQ(win::extendedPath(L""), L"");
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    std::wstring folder = current;
    // The root of a drive already ends in a backslash; a second one would spoil the expected text.
    if (folder.back() != L'\\')
        folder += L'\\';
    EXPECT_EQ(win::extendedPath(L"sub\\x"), L"\\\\?\\" + folder + L"sub\\x");
}

TEST(LongPaths, AFolderPast300CharactersIsListedAndItsFilesTold)
{
    const wintest::ScratchFolder scratch(L"orvane-long");
    const std::wstring deep = makeNested(scratch.path(), 320);
    ASSERT_GT(deep.size(), 300u);
    ASSERT_TRUE(win::isFolder(deep));
    writeFile(deep + L"\\one.planet");
    writeFile(deep + L"\\left.tmp");
    // A folder with a file's ending, so that telling files from folders can't rest on the name.
    CreateDirectoryW(win::extendedPath(deep + L"\\sub.planet").c_str(), nullptr);

    std::vector<std::wstring> names;
    EXPECT_TRUE(win::forEachEntry(deep, [&](const std::wstring& name) { names.push_back(name); }));
    // The listing order is the file system's, hence the sort. The exact match also shows that `.`
    // and `..` are not passed on.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"left.tmp", L"one.planet", L"sub.planet"}));
    // Written with forward slashes, as Qt hands paths over.
    std::wstring forward = deep;
    std::replace(forward.begin(), forward.end(), L'\\', L'/');
    names.clear();
    EXPECT_TRUE(win::forEachEntry(forward, [&](const std::wstring& name) { names.push_back(name); }));
    EXPECT_EQ(names.size(), 3u);

    EXPECT_TRUE(win::isRegularFile(deep + L"\\left.tmp"));
    EXPECT_FALSE(win::isRegularFile(deep + L"\\sub.planet"));
    EXPECT_FALSE(win::isFolder(deep + L"\\left.tmp"));
    EXPECT_TRUE(win::sameFile(deep, forward + L"/sub.planet/.."));
    EXPECT_FALSE(win::sameFile(deep, deep + L"\\sub.planet"));
    EXPECT_TRUE(win::removeFile(deep + L"\\left.tmp"));
    EXPECT_FALSE(win::isRegularFile(deep + L"\\left.tmp"));

    // An empty folder lists nothing; a missing one cannot be listed.
    names.clear();
    // The return value alone tells an empty folder from a missing one, as neither calls back.
    EXPECT_TRUE(win::forEachEntry(deep + L"\\sub.planet", [&](const std::wstring& name) { names.push_back(name); }));
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(win::forEachEntry(deep + L"\\missing", [&](const std::wstring& name) { names.push_back(name); }));
    EXPECT_FALSE(win::isFolder(deep + L"\\missing"));

    // The scratch folder's own clean-up walks with short paths: the deep part goes here.
    win::removeFile(deep + L"\\one.planet");
    RemoveDirectoryW(win::extendedPath(deep + L"\\sub.planet").c_str());
    // RemoveDirectoryW takes only empty folders, so this goes from the deepest level upwards,
    // cutting at the last backslash, and stops at the scratch folder itself.
    for (std::wstring level = deep; level.size() > scratch.path().size(); level = level.substr(0, level.rfind(L'\\')))
        RemoveDirectoryW(win::extendedPath(level).c_str());
}

} // namespace
