#include "UserSecurity.h"

#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <memory>
#include <vector>

namespace win {
namespace {

struct HandleCloser {
    void operator()(void* handle) const
    {
        if (handle)
            CloseHandle(handle);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct LocalFreer {
    void operator()(void* memory) const { LocalFree(memory); }
};

// The token's user, copied out of it: TOKEN_USER with its SID behind it.
std::vector<BYTE> tokenUser(HANDLE token)
{
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0)
        return {};
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return {};
    return buffer;
}

std::vector<BYTE> processUser(HANDLE process)
{
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &rawToken))
        return {};
    const Handle token(rawToken);
    return tokenUser(rawToken);
}

PSID sidOf(std::vector<BYTE>& user)
{
    return user.empty() ? nullptr : reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
}

// FAT and exFAT drives keep neither owners nor access lists: every account may write there, and
// no folder on them has an owner to compare.
bool keepsAccessLists(const std::wstring& path)
{
    wchar_t volume[MAX_PATH];
    DWORD flags = 0;
    if (!GetVolumePathNameW(path.c_str(), volume, MAX_PATH) ||
        !GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
        return true; // unknown: the owner is asked
    return flags & FILE_PERSISTENT_ACLS;
}

std::optional<std::wstring> sidText(std::vector<BYTE>& user)
{
    wchar_t* text = nullptr;
    if (!sidOf(user) || !ConvertSidToStringSidW(sidOf(user), &text))
        return std::nullopt;
    const std::unique_ptr<void, LocalFreer> owned(text);
    return std::wstring(text);
}

} // namespace

std::optional<std::wstring> currentUserSid()
{
    std::vector<BYTE> user = processUser(GetCurrentProcess());
    return sidText(user);
}

std::optional<std::wstring> processUserSid(unsigned long processId)
{
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process)
        return std::nullopt;
    std::vector<BYTE> user = processUser(process.get());
    return sidText(user);
}

bool pipeClientIsThisUser(void* pipe)
{
    ULONG clientId = 0;
    if (!pipe || !GetNamedPipeClientProcessId(pipe, &clientId))
        return false;
    const Handle client(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, clientId));
    if (!client)
        return false;
    std::vector<BYTE> theirs = processUser(client.get());
    std::vector<BYTE> ours = processUser(GetCurrentProcess());
    return sidOf(theirs) && sidOf(ours) && EqualSid(sidOf(theirs), sidOf(ours));
}

OwnFolder checkOwnFolder(const std::wstring& path)
{
    // The attributes of the entry itself: a link is not followed.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? OwnFolder::Missing
                                                                              : OwnFolder::Unknown;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return OwnFolder::Link;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return OwnFolder::NotAFolder;
    if (!keepsAccessLists(path))
        return OwnFolder::Usable;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return OwnFolder::Unknown;
    const std::unique_ptr<void, LocalFreer> owned(descriptor);
    std::vector<BYTE> user = processUser(GetCurrentProcess());
    if (!owner || !sidOf(user))
        return OwnFolder::Unknown;
    return EqualSid(owner, sidOf(user)) ? OwnFolder::Usable : OwnFolder::OtherOwner;
}

bool createPrivateFolder(const std::wstring& path)
{
    const std::optional<std::wstring> user = currentUserSid();
    if (!user)
        return false;
    // Owner: the user (an elevated process would otherwise give it to Administrators). The
    // access list is protected (P), so nothing is inherited from above; full access (FA) for the
    // user and for the system (SY), passed on to every file and folder inside (OICI).
    const std::wstring sddl = L"O:" + *user + L"D:P(A;OICI;FA;;;" + *user + L")(A;OICI;FA;;;SY)";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return false;
    const std::unique_ptr<void, LocalFreer> owned(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    return CreateDirectoryW(path.c_str(), &attributes);
}

bool prepareOwnFolder(const std::wstring& path)
{
    switch (checkOwnFolder(path)) {
    case OwnFolder::Usable:
        return true;
    case OwnFolder::Missing:
        return createPrivateFolder(path);
    default:
        return false;
    }
}

} // namespace win
