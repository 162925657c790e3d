#pragma once

#include <windows.h>

#include <vector>

namespace win {
// What a child inherits. With bInheritHandles alone a child gets every inheritable handle the
// client holds at that moment: the write ends of other runs' output pipes among them, which then
// never end while the child lives. A handle list names the only ones it gets.
class ChildHandleList {
public:
    ChildHandleList() = default;
    ~ChildHandleList();
    ChildHandleList(const ChildHandleList&) = delete;
    ChildHandleList& operator=(const ChildHandleList&) = delete;

    // Rewrites the arguments of one CreateProcessW call so that the child inherits only the
    // standard handles `startupInfo` hands over (with STARTF_USESTDHANDLES) and `extra`.
    // `startupInfo` then points into this object, which must live until CreateProcessW has
    // returned; the next call replaces what this one set up. Nothing is inherited when none of
    // those handles can be. False when the system could not build the list: the arguments are
    // left as they were.
    bool limit(STARTUPINFOW*& startupInfo, bool& inheritHandles, DWORD& flags,
               const std::vector<HANDLE>& extra = {});

private:
    void release();

    STARTUPINFOEXW m_info{};
    std::vector<BYTE> m_attributes;
    bool m_initialized = false;
    std::vector<HANDLE> m_handles; // read by CreateProcessW: kept as long as the list
};

// The handles among `candidates` that a child can be given: real, inheritable, each once.
// Console pseudo handles (Windows 7) are left out, as a handle list refuses them.
std::vector<HANDLE> inheritableHandles(const std::vector<HANDLE>& candidates);
} // namespace win
