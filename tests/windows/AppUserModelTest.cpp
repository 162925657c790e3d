// The program's identity for the taskbar and notifications, on the process and on a shortcut.
#include "WinTestFolders.h"
#include "win/AppUserModel.h"

#include <windows.h>

#include <objbase.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

namespace {

// Wine 8 accepts both IDs and keeps neither: GetCurrentProcessExplicitAppUserModelID is not
// implemented, and a shortcut's property store answers SetValue without storing the value. The
// read-back is Windows' alone.
bool underWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll"), "wine_get_version") != nullptr;
}

// A shortcut to `target` as the installer makes one (NSIS's CreateShortCut: IShellLink saved
// through IPersistFile).
bool makeShortcut(const std::wstring& path, const std::wstring& target)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* link = nullptr;
    bool made = false;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->SetPath(target.c_str())) &&
            SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            made = SUCCEEDED(file->Save(path.c_str(), TRUE));
            file->Release();
        }
        link->Release();
    }
    CoUninitialize();
    return made;
}

TEST(AppUserModel, TheProcessTakesTheProgramsId)
{
    ASSERT_TRUE(win::setProcessAppUserModelId());
    if (underWine())
        GTEST_SKIP() << "Wine does not report the process's ID back";
    EXPECT_EQ(win::processAppUserModelId(), std::wstring(win::appUserModelId));
}

TEST(AppUserModel, TheShortcutCarriesTheIdAndStillLeadsToTheProgram)
{
    const wintest::ScratchFolder folder(L"orvane-aumid");
    const std::wstring shortcut = folder.path(L"Orvane.lnk");
    const std::wstring target = wintest::programFolder() + L"\\standin.exe";
    ASSERT_TRUE(makeShortcut(shortcut, target));
    EXPECT_EQ(win::shortcutAppUserModelId(shortcut), std::nullopt);
    ASSERT_TRUE(win::setShortcutAppUserModelId(shortcut));
    if (!underWine())
        EXPECT_EQ(win::shortcutAppUserModelId(shortcut), std::wstring(win::appUserModelId));

    // Written into the file, beside the target, which stays.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* link = nullptr;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                           reinterpret_cast<void**>(&link))));
    IPersistFile* file = nullptr;
    ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
    ASSERT_TRUE(SUCCEEDED(file->Load(shortcut.c_str(), STGM_READ)));
    wchar_t path[MAX_PATH] = {};
    EXPECT_TRUE(SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, 0)));
    EXPECT_EQ(CompareStringOrdinal(path, -1, target.c_str(), -1, TRUE), CSTR_EQUAL);
    file->Release();
    link->Release();
    CoUninitialize();

    // No shortcut there: a failure, not a new file.
    EXPECT_FALSE(win::setShortcutAppUserModelId(folder.path(L"missing.lnk")));
    EXPECT_EQ(GetFileAttributesW(folder.path(L"missing.lnk").c_str()), INVALID_FILE_ATTRIBUTES);
}

} // namespace
