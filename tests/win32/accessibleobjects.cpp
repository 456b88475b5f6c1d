// The accessible objects the window hands a screen reader, asked for in the
// window's own thread, where the objects themselves come back rather than
// COM's stand-ins for them: each one object through all its interfaces,
// freed by its last release, and safe to ask once its control is gone, as a
// screen reader may. (What a screen reader in another process is told is
// the Wine scenario's, tests/e2e/zelk4_wine_e2e.py.)

#include "accessible.h"
#include "texts.h"
#include "zelk4u1.h"

#include <windows.h>

#include <oleacc.h>

#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest/doctest.h>

#include <string>

namespace {

VARIANT self()
{
    VARIANT child;
    VariantInit(&child);
    child.vt = VT_I4;
    child.lVal = CHILDID_SELF;
    return child;
}

// The text the object gives, freed here; "(none)" where it gives none.
template <typename Question> std::wstring told(Question ask)
{
    BSTR text = nullptr;
    const HRESULT status = ask(&text);
    std::wstring shown = SUCCEEDED(status) && text ? std::wstring(text, SysStringLen(text)) : L"(none)";
    SysFreeString(text);
    return shown;
}

std::wstring wide(std::string_view text)
{
    return {text.begin(), text.end()};
}

IAccessible *accessibleObject(HWND control)
{
    IAccessible *accessible = nullptr;
    AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                               reinterpret_cast<void **>(&accessible));
    return accessible;
}

template <typename Interface> Interface *asked(IUnknown *object)
{
    Interface *found = nullptr;
    object->QueryInterface(__uuidof(Interface), reinterpret_cast<void **>(&found));
    return found;
}

HWND control(const Tzelk4f1 &window, ControlId id)
{
    return GetDlgItem(window.Handle(), static_cast<int>(id));
}

// The object is one object through all its interfaces, of the window given;
// each reference taken here is given back.
void checkOneObject(IAccessible *accessible, HWND window)
{
    IUnknown *unknown = asked<IUnknown>(accessible);
    IDispatch *dispatch = asked<IDispatch>(accessible);
    IOleWindow *oleWindow = asked<IOleWindow>(accessible);
    REQUIRE(oleWindow);
    IUnknown *unknownOfOleWindow = asked<IUnknown>(oleWindow);
    IAccessible *accessibleOfOleWindow = asked<IAccessible>(oleWindow);
    CHECK(unknown == static_cast<IUnknown *>(accessible));
    CHECK(dispatch == static_cast<IDispatch *>(accessible));
    CHECK(unknownOfOleWindow == unknown);
    CHECK(accessibleOfOleWindow == accessible);
    HWND found = nullptr;
    CHECK(WindowFromAccessibleObject(accessible, &found) == S_OK);
    CHECK(found == window);
    for (IUnknown *reference : {unknown, static_cast<IUnknown *>(dispatch), static_cast<IUnknown *>(oleWindow),
                                unknownOfOleWindow, static_cast<IUnknown *>(accessibleOfOleWindow)})
        reference->Release();
}

} // namespace

TEST_CASE("each described control's accessible object is one object, which its last release frees")
{
    const Tzelk4f1 window(GetModuleHandleW(nullptr));
    for (const ControlId id : {ControlId::buQuit, ControlId::meReportData, ControlId::laMemoColHeadings,
                               ControlId::buCopyURL}) {
        CAPTURE(static_cast<int>(id));
        IAccessible *accessible = accessibleObject(control(window, id));
        REQUIRE(accessible);
        // Not Windows' own object: the program's, which has a description.
        CHECK(told([&](BSTR *text) { return accessible->get_accDescription(self(), text); }) != L"(none)");
        checkOneObject(accessible, control(window, id));
        CHECK(accessible->Release() == 0);
    }
}

TEST_CASE("a screen reader may ask a control's accessible object about it after the control is gone")
{
    IAccessible *accessible = nullptr;
    {
        const Tzelk4f1 window(GetModuleHandleW(nullptr));
        accessible = accessibleObject(control(window, ControlId::meReportData));
        REQUIRE(accessible);
        CHECK(told([&](BSTR *text) { return accessible->get_accValue(self(), text); }) == L"meReportData");
    }
    // The program's own words stay; of the window there is nothing left to tell.
    CHECK(told([&](BSTR *text) { return accessible->get_accName(self(), text); })
          == wide(texts::accessible::meReportData.name));
    CHECK(told([&](BSTR *text) { return accessible->get_accDescription(self(), text); })
          == wide(texts::accessible::meReportData.description));
    const std::wstring value = told([&](BSTR *text) { return accessible->get_accValue(self(), text); });
    CHECK((value.empty() || value == L"(none)"));
    HWND found = nullptr;
    WindowFromAccessibleObject(accessible, &found);
    CHECK_FALSE(IsWindow(found));
    CHECK(accessible->Release() == 0);
}

TEST_CASE("the object of what a screen reader is to speak after a step holds the newest row, as one object, "
          "also once the window is gone")
{
    IAccessible *accessible = nullptr;
    std::wstring newest;
    {
        Tzelk4f1 window(GetModuleHandleW(nullptr));
        window.FormActivate();
        window.buDoYearClick();
        std::wstring log(256, L'\0');
        log.resize(static_cast<size_t>(
            GetWindowTextW(control(window, ControlId::meReportData), log.data(), static_cast<int>(log.size()))));
        newest = log.substr(0, log.find(L"\r\n"));
        AccessibleObjectFromWindow(window.Handle(), static_cast<DWORD>(spokenTextObject), __uuidof(IAccessible),
                                   reinterpret_cast<void **>(&accessible));
        REQUIRE(accessible);
        CHECK(told([&](BSTR *text) { return accessible->get_accName(self(), text); }) == newest);
        VARIANT role;
        VariantInit(&role);
        CHECK(accessible->get_accRole(self(), &role) == S_OK);
        CHECK((role.vt == VT_I4 && role.lVal == ROLE_SYSTEM_STATICTEXT));
        checkOneObject(accessible, window.Handle());
    }
    CHECK(newest.substr(0, 4) == L"   1");
    CHECK(told([&](BSTR *text) { return accessible->get_accName(self(), text); }) == newest);
    CHECK(accessible->Release() == 0);
}

int main(int argc, char **argv)
{
    // COM as in the program: the window starts it on its thread when first
    // asked, and it ends once the window is gone.
    const int failed = doctest::Context(argc, argv).run();
    endComForScreenReaders();
    return failed;
}
