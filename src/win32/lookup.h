#ifndef LOOKUP_H
#define LOOKUP_H

#include <windows.h>

#include <string>

// What only newer Windows has is looked up at run time, so that the exe
// imports none of it and still starts where it is missing.

// A function of a DLL the program already has loaded, or null where this
// Windows has none of that name.
template <typename Function>
Function lookUp(const wchar_t *module, const char *name)
{
    HMODULE loaded = GetModuleHandleW(module);
    // Through a pointer to a function of no arguments, as GCC wants a
    // FARPROC cast to another function type.
    return loaded ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(loaded, name)))
                  : nullptr;
}

// Loads one of Windows' own DLLs from Windows' own folder, never one of the
// same name from the program's; false where it cannot be loaded.
inline bool loadSystemLibrary(const wchar_t *name)
{
    std::wstring path(MAX_PATH, L'\0');
    const UINT length = GetSystemDirectoryW(path.data(), MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return false;
    path.resize(length);
    return LoadLibraryW((path + L"\\" + name).c_str()) != nullptr;
}

#endif // LOOKUP_H
