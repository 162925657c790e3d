// The user's own pipe and folder, against the security the system (Wine here) keeps on them.
#include "win/UserSecurity.h"
#include "WinTestFolders.h"

#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <memory>

#include <gtest/gtest.h>

namespace {

using wintest::ScratchFolder;

struct Sid {
    explicit Sid(const std::wstring& text) { ConvertStringSidToSidW(text.c_str(), &sid); }
    ~Sid() { LocalFree(sid); }
    PSID sid = nullptr;
};

TEST(UserSecurity, TheUsersSidAndAPipeClientOfThisUser)
{
    const std::optional<std::wstring> sid = win::currentUserSid();
    ASSERT_TRUE(sid.has_value());
    EXPECT_EQ(sid->rfind(L"S-1-5-", 0), 0u) << std::string(sid->begin(), sid->end());

    const std::wstring name = L"\\\\.\\pipe\\OrvaneTest-" + std::to_wstring(GetCurrentProcessId());
    HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                     2, 512, 512, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(win::pipeClientIsThisUser(server)); // nobody there yet
    HANDLE client = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    ConnectNamedPipe(server, nullptr); // already connected: fails with ERROR_PIPE_CONNECTED
    EXPECT_TRUE(win::pipeClientIsThisUser(server));
    EXPECT_FALSE(win::pipeClientIsThisUser(nullptr));
    CloseHandle(client);
    CloseHandle(server);
}

// Wine keeps no security descriptor of a file's own: it derives owner and access list from the
// unix owner and mode. What it cannot keep is checked on Windows alone.
bool underWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll"), "wine_get_version") != nullptr;
}

struct Security {
    explicit Security(const std::wstring& path)
    {
        found =
            GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                  OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                  nullptr, &dacl, nullptr, &descriptor) == ERROR_SUCCESS;
    }
    ~Security() { LocalFree(descriptor); }
    bool found = false;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
};

TEST(PrivateFolder, CreatedForTheUserAndTheSystemAloneWithNothingInherited)
{
    ScratchFolder scratch(L"OrvaneDrive");
    const std::wstring folder = scratch.path(L"Orvane");
    ASSERT_EQ(win::checkOwnFolder(folder), win::OwnFolder::Missing);
    ASSERT_TRUE(win::prepareOwnFolder(folder));

    const Security security(folder);
    ASSERT_TRUE(security.found);
    const Sid user(*win::currentUserSid());
    const Sid system(L"SY");
    ASSERT_NE(security.owner, nullptr);
    EXPECT_TRUE(EqualSid(security.owner, user.sid));
    ASSERT_NE(security.dacl, nullptr);
    ASSERT_EQ(security.dacl->AceCount, 2);
    bool userAllowed = false;
    bool systemAllowed = false;
    for (WORD i = 0; i < security.dacl->AceCount; ++i) {
        void* entry = nullptr;
        ASSERT_TRUE(GetAce(security.dacl, i, &entry));
        const auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        ASSERT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        EXPECT_EQ(ace->Mask, DWORD(FILE_ALL_ACCESS));
        EXPECT_EQ(ace->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE),
                  OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
        const PSID sid = const_cast<DWORD*>(&ace->SidStart);
        userAllowed = userAllowed || EqualSid(sid, user.sid);
        systemAllowed = systemAllowed || EqualSid(sid, system.sid);
    }
    EXPECT_TRUE(userAllowed);
    EXPECT_TRUE(systemAllowed);
    if (!underWine()) {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        ASSERT_TRUE(GetSecurityDescriptorControl(security.descriptor, &control, &revision));
        EXPECT_TRUE(control & SE_DACL_PROTECTED);
    }

    // A folder made the ordinary way beside it lets more in (here at least "Everyone" may read).
    ASSERT_TRUE(CreateDirectoryW(scratch.path(L"plain").c_str(), nullptr));
    const Security plain(scratch.path(L"plain"));
    ASSERT_TRUE(plain.found && plain.dacl);
    EXPECT_GT(plain.dacl->AceCount, 2);

    // Found again at the next choice: used as it is.
    EXPECT_EQ(win::checkOwnFolder(folder), win::OwnFolder::Usable);
    EXPECT_TRUE(win::prepareOwnFolder(folder));
    EXPECT_FALSE(win::createPrivateFolder(folder)); // never over an existing one
}

// A symbolic link to `target`: Wine 8 reports success for CreateSymbolicLinkW yet makes nothing,
// while it shows a unix link as a reparse point, so there a unix `ln` makes it.
bool makeFolderLink(const std::wstring& link, const std::wstring& target)
{
    using ToUnix = char*(CDECL*)(LPCWSTR);
    const auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (!toUnix)
        return CreateSymbolicLinkW(link.c_str(), target.c_str(),
                                   SYMBOLIC_LINK_FLAG_DIRECTORY |
                                       SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    std::wstring commandLine = L"Z:\\bin\\ln -s";
    for (const std::wstring& path : {target, link}) {
        commandLine += L" ";
        for (const char* c = toUnix(path.c_str()); c && *c; ++c)
            commandLine += wchar_t(*c);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(L"Z:\\bin\\ln", commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return false;
    // A unix process gives no handle to wait on: wait for the link itself.
    for (int i = 0; i < 250 && GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(20);
    return GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(PrivateFolder, AFileOrALinkIsPassedOver)
{
    ScratchFolder scratch(L"OrvaneTaken");

    const std::wstring file = scratch.path(L"file");
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    CloseHandle(handle);
    EXPECT_EQ(win::checkOwnFolder(file), win::OwnFolder::NotAFolder);
    EXPECT_FALSE(win::prepareOwnFolder(file));

    // A link to a folder of the user's own still leads elsewhere: never used.
    const std::wstring target = scratch.path(L"target");
    ASSERT_TRUE(win::createPrivateFolder(target));
    const std::wstring link = scratch.path(L"link");
    if (!makeFolderLink(link, target))
        GTEST_SKIP() << "no folder link can be made here (error " << GetLastError() << ")";
    EXPECT_EQ(win::checkOwnFolder(link), win::OwnFolder::Link);
    EXPECT_FALSE(win::prepareOwnFolder(link));
}

TEST(PrivateFolder, AnotherAccountsFolderIsPassedOver)
{
    ScratchFolder scratch(L"OrvaneTheirs");
    const std::wstring theirs = scratch.path(L"Orvane");
    ASSERT_TRUE(CreateDirectoryW(theirs.c_str(), nullptr));
    const Sid administrators(L"BA");
    SetNamedSecurityInfoW(const_cast<wchar_t*>(theirs.c_str()), SE_FILE_OBJECT,
                          OWNER_SECURITY_INFORMATION, administrators.sid, nullptr, nullptr,
                          nullptr);
    const Security security(theirs);
    ASSERT_TRUE(security.found && security.owner);
    if (!EqualSid(security.owner, administrators.sid))
        GTEST_SKIP() << "the owner cannot be changed here (Wine derives it from the unix owner)";
    EXPECT_EQ(win::checkOwnFolder(theirs), win::OwnFolder::OtherOwner);
    EXPECT_FALSE(win::prepareOwnFolder(theirs));
}

} // namespace
