#include "AppUserModel.h"

#include <windows.h>

#include <objbase.h>
#include <propidl.h>
#include <shobjidl.h>

namespace win {
namespace {

// System.AppUserModel.ID: {9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}, 5 (propkey.h); spelled out
// here so that no GUID library is needed.
const PROPERTYKEY appUserModelIdKey = {
    {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};

// COM for this thread while it lives, where it was not set up already.
class ComScope {
public:
    ComScope() : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope()
    {
        if (SUCCEEDED(m_result))
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    // S_FALSE (already set up) and RPC_E_CHANGED_MODE (another model) leave COM usable.
    bool usable() const { return SUCCEEDED(m_result) || m_result == RPC_E_CHANGED_MODE; }

private:
    HRESULT m_result;
};

template <typename T> class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr()
    {
        if (m_p)
            m_p->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T* operator->() const { return m_p; }
    T** out() { return &m_p; }
    void** outVoid() { return reinterpret_cast<void**>(&m_p); }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

// The shortcut loaded from its file, in the mode asked.
bool loadShortcut(const std::wstring& path, DWORD mode, ComPtr<IShellLinkW>& link)
{
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.outVoid())))
        return false;
    ComPtr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.outVoid())))
        return false;
    return SUCCEEDED(file->Load(path.c_str(), mode));
}

} // namespace

bool setProcessAppUserModelId(const wchar_t* id)
{
    return SUCCEEDED(SetCurrentProcessExplicitAppUserModelID(id));
}

std::optional<std::wstring> processAppUserModelId()
{
    PWSTR id = nullptr;
    if (FAILED(GetCurrentProcessExplicitAppUserModelID(&id)) || !id)
        return std::nullopt;
    std::wstring result(id);
    CoTaskMemFree(id);
    return result;
}

bool setShortcutAppUserModelId(const std::wstring& shortcut, const wchar_t* id)
{
    const ComScope com;
    if (!com.usable())
        return false;
    ComPtr<IShellLinkW> link;
    if (!loadShortcut(shortcut, STGM_READWRITE, link))
        return false;
    ComPtr<IPropertyStore> store;
    if (FAILED(link->QueryInterface(IID_IPropertyStore, store.outVoid())))
        return false;
    PROPVARIANT value;
    PropVariantInit(&value);
    // The property holds its own copy of the text; the variant frees it.
    const size_t bytes = (wcslen(id) + 1) * sizeof(wchar_t);
    value.vt = VT_LPWSTR;
    value.pwszVal = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!value.pwszVal)
        return false;
    memcpy(value.pwszVal, id, bytes);
    const bool set = SUCCEEDED(store->SetValue(appUserModelIdKey, value)) && SUCCEEDED(store->Commit());
    PropVariantClear(&value);
    if (!set)
        return false;
    ComPtr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.outVoid())))
        return false;
    return SUCCEEDED(file->Save(shortcut.c_str(), TRUE));
}

std::optional<std::wstring> shortcutAppUserModelId(const std::wstring& shortcut)
{
    const ComScope com;
    if (!com.usable())
        return std::nullopt;
    ComPtr<IShellLinkW> link;
    if (!loadShortcut(shortcut, STGM_READ, link))
        return std::nullopt;
    ComPtr<IPropertyStore> store;
    if (FAILED(link->QueryInterface(IID_IPropertyStore, store.outVoid())))
        return std::nullopt;
    PROPVARIANT value;
    PropVariantInit(&value);
    std::optional<std::wstring> result;
    if (SUCCEEDED(store->GetValue(appUserModelIdKey, &value)) && value.vt == VT_LPWSTR && value.pwszVal)
        result = std::wstring(value.pwszVal);
    PropVariantClear(&value);
    return result;
}

} // namespace win
