#ifndef LOOKUP_H
#define LOOKUP_H

#include <windows.h>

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

#endif // LOOKUP_H
