#pragma once

#include <optional>
#include <string>

namespace win {
// The string form ("S-1-5-21-...") of the user this process runs as.
std::optional<std::wstring> currentUserSid();
// The string form of the user the process `processId` runs as; none when it cannot be asked.
std::optional<std::wstring> processUserSid(unsigned long processId);
// Whether the process at the client end of a connected named pipe runs as this user.
bool pipeClientIsThisUser(void* pipe);

// What stands at the path of a folder the client means to keep for this user alone.
enum class OwnFolder {
    Missing,    // nothing there yet
    Usable,     // a real folder owned by this user, or any real folder on a drive without owners
    NotAFolder, // a file
    Link,       // a symbolic link, a junction or another reparse point: it may lead anywhere
    OtherOwner, // a folder that belongs to someone else
    Unknown,    // the system could not tell
};
OwnFolder checkOwnFolder(const std::wstring& path);
// Creates one folder level owned by this user, with full control for the user and the system
// alone and nothing inherited from the folder above (a drive's root lets every local account
// change what is below it).
bool createPrivateFolder(const std::wstring& path);
// The folder is usable afterwards: it was this user's own already, or has just been created.
bool prepareOwnFolder(const std::wstring& path);
} // namespace win
