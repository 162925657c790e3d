/*
 * Narrows what a child process inherits to a chosen set of handles. The candidates are filtered
 * first, then the remaining ones go into a process attribute list, and the caller's CreateProcessW
 * arguments are turned towards it. The list refers to m_handles and lies in the m_attributes
 * buffer, so neither may change until release() has deleted it.
 */
#include "ChildHandles.h"

#include <algorithm>
#include <cstdint>

namespace win {

std::vector<HANDLE> inheritableHandles(const std::vector<HANDLE>& candidates)
{
    std::vector<HANDLE> handles;
    for (HANDLE handle : candidates) {
        if (!handle || handle == INVALID_HANDLE_VALUE)
            continue;
        // Kernel handles are multiples of four, so both low bits set mark a pseudo handle: 0x14 &
        // 3 is 0, but 0x13 & 3 is 3.
        if ((reinterpret_cast<std::uintptr_t>(handle) & 3) == 3 &&
            GetFileType(handle) == FILE_TYPE_CHAR)
            continue;
        DWORD flags = 0;
        if (!GetHandleInformation(handle, &flags) || !(flags & HANDLE_FLAG_INHERIT))
            continue;
        // Standard output and error often share one handle, which must be listed once.
        if (std::find(handles.begin(), handles.end(), handle) == handles.end())
            handles.push_back(handle);
    }
    return handles;
}

ChildHandleList::~ChildHandleList()
{
    release();
}

void ChildHandleList::release()
{
    // Deletion comes first, as it needs the pointer that the reset of m_info clears.
    if (m_initialized)
        DeleteProcThreadAttributeList(m_info.lpAttributeList);
    m_initialized = false;
    m_info = {};
    m_handles.clear();
}

bool ChildHandleList::limit(STARTUPINFOW*& startupInfo, bool& inheritHandles, DWORD& flags,
                            const std::vector<HANDLE>& extra)
{
    release();
    if (!inheritHandles)
        return true; // nothing is inherited anyway
    std::vector<HANDLE> candidates = extra;
    if (startupInfo && (startupInfo->dwFlags & STARTF_USESTDHANDLES)) {
        candidates.push_back(startupInfo->hStdInput);
        candidates.push_back(startupInfo->hStdOutput);
        candidates.push_back(startupInfo->hStdError);
    }
    m_handles = inheritableHandles(candidates);
    if (m_handles.empty()) {
        inheritHandles = false; // an empty list is refused; inheriting nothing says the same
        return true;
    }
    SIZE_T size = 0;
    // This call is expected to fail: it only reports in `size` the bytes that a list of one
    // attribute takes.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    m_attributes.assign(size, 0);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_attributes.data());
    if (size == 0 || !InitializeProcThreadAttributeList(list, 1, 0, &size))
        return false;
    // Set before the update, so that release() deletes the list if that step fails.
    m_initialized = true;
    m_info.lpAttributeList = list;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, m_handles.data(),
                                   m_handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
        release();
        return false;
    }
    if (startupInfo)
        m_info.StartupInfo = *startupInfo;
    // The copy above brought the size of the plain structure; the extended flag requires that of
    // the whole STARTUPINFOEXW.
    m_info.StartupInfo.cb = sizeof m_info;
    m_info.lpAttributeList = list;
    startupInfo = &m_info.StartupInfo;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
    return true;
}

} // namespace win
