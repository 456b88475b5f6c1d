#include "accessible.h"

#include <commctrl.h>
#include <oleacc.h>

#include <new>
#include <string_view>

namespace {

bool isSelf(const VARIANT &child)
{
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// A new string for the caller to free. The program's texts are ASCII.
HRESULT answer(std::string_view text, BSTR *out)
{
    if (!out)
        return E_POINTER;
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    *out = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (!*out)
        return E_OUTOFMEMORY;
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, *out, length);
    return S_OK;
}

// A control's accessible object: the one Windows makes for it, which answers
// everything, but with the program's name (where it has one) and description
// of the control itself. It holds nothing of the window but that object,
// which answers for a window that is gone as Windows' own objects do.
class TAccessibleControl final : public IAccessible, public IOleWindow
{
public:
    TAccessibleControl(IAccessible *standard, const texts::Accessible &told) : standard(standard), told(told)
    {
        standard->AddRef();
    }
    TAccessibleControl(const TAccessibleControl &) = delete;
    TAccessibleControl &operator=(const TAccessibleControl &) = delete;

    // IUnknown: one object, whichever of its interfaces it is asked through.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **object) override
    {
        if (!object)
            return E_POINTER;
        if (id == __uuidof(IUnknown) || id == __uuidof(IDispatch) || id == __uuidof(IAccessible))
            *object = static_cast<IAccessible *>(this);
        else if (id == __uuidof(IOleWindow))
            *object = static_cast<IOleWindow *>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = InterlockedDecrement(&references);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    // IDispatch: late-bound calls reach this object's methods too, as the
    // standard object's type information describes them.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override { return standard->GetTypeInfoCount(count); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo **type) override
    {
        return standard->GetTypeInfo(index, locale, type);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID id, LPOLESTR *names, UINT count, LCID locale,
                                            DISPID *members) override
    {
        return standard->GetIDsOfNames(id, names, count, locale, members);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID locale, WORD flags, DISPPARAMS *parameters,
                                     VARIANT *result, EXCEPINFO *exception, UINT *wrongArgument) override
    {
        ITypeInfo *type = nullptr;
        HRESULT status = standard->GetTypeInfo(0, locale, &type);
        if (FAILED(status))
            return status;
        status = DispInvoke(static_cast<IAccessible *>(this), type, member, flags, parameters, result, exception,
                            wrongArgument);
        type->Release();
        return status;
    }

    // IAccessible: what the program says of the control itself, the rest as Windows has it.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR *name) override
    {
        if (isSelf(child) && !told.name.empty())
            return answer(told.name, name);
        return standard->get_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR *description) override
    {
        if (isSelf(child) && !told.description.empty())
            return answer(told.description, description);
        return standard->get_accDescription(child, description);
    }
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch **parent) override { return standard->get_accParent(parent); }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG *count) override { return standard->get_accChildCount(count); }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch **object) override
    {
        return standard->get_accChild(child, object);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR *value) override
    {
        return standard->get_accValue(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT *role) override
    {
        return standard->get_accRole(child, role);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT *state) override
    {
        return standard->get_accState(child, state);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR *help) override
    {
        return standard->get_accHelp(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR *helpFile, VARIANT child, LONG *topic) override
    {
        return standard->get_accHelpTopic(helpFile, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR *shortcut) override
    {
        return standard->get_accKeyboardShortcut(child, shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT *child) override { return standard->get_accFocus(child); }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT *children) override
    {
        return standard->get_accSelection(children);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR *action) override
    {
        return standard->get_accDefaultAction(child, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override
    {
        return standard->accSelect(flags, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG *left, LONG *top, LONG *width, LONG *height, VARIANT child) override
    {
        return standard->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT *end) override
    {
        return standard->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG left, LONG top, VARIANT *child) override
    {
        return standard->accHitTest(left, top, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override
    {
        return standard->accDoDefaultAction(child);
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override
    {
        return standard->put_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override
    {
        return standard->put_accValue(child, value);
    }

    // IOleWindow: the control's window, which screen readers look up through
    // WindowFromAccessibleObject.
    HRESULT STDMETHODCALLTYPE GetWindow(HWND *window) override
    {
        IOleWindow *oleWindow = nullptr;
        HRESULT status = standard->QueryInterface(__uuidof(IOleWindow), reinterpret_cast<void **>(&oleWindow));
        if (FAILED(status))
            return status;
        status = oleWindow->GetWindow(window);
        oleWindow->Release();
        return status;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

private:
    ~TAccessibleControl() { standard->Release(); }

    LONG references = 1;
    IAccessible *const standard;
    const texts::Accessible &told;
};

LRESULT CALLBACK describedControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR told)
{
    switch (message) {
    case WM_GETOBJECT:
        if (const LRESULT reference =
                answerScreenReader(control, wParam, lParam, *reinterpret_cast<const texts::Accessible *>(told)))
            return reference;
        break;
    case WM_NCDESTROY:
        RemoveWindowSubclass(control, describedControlProc, 0);
        break;
    }
    return DefSubclassProc(control, message, wParam, lParam);
}

} // namespace

// A new object each time, which the screen reader alone then holds.
LRESULT answerScreenReader(HWND control, WPARAM wParam, LPARAM lParam, const texts::Accessible &accessible)
{
    // The identifier is 32 bits, which 64-bit Windows may sign-extend.
    if (static_cast<DWORD>(lParam) != static_cast<DWORD>(OBJID_CLIENT))
        return 0;
    IAccessible *standard = nullptr;
    if (FAILED(CreateStdAccessibleObject(control, OBJID_CLIENT, __uuidof(IAccessible),
                                         reinterpret_cast<void **>(&standard))))
        return 0;
    auto *described = new (std::nothrow) TAccessibleControl(standard, accessible);
    standard->Release();
    if (!described)
        return 0;
    const LRESULT reference = LresultFromObject(__uuidof(IAccessible), wParam, static_cast<IAccessible *>(described));
    described->Release();
    // Where it could not be handed over, the screen reader gets Windows' own object.
    return reference > 0 ? reference : 0;
}

void describeToScreenReaders(HWND control, const texts::Accessible &accessible)
{
    SetWindowSubclass(control, describedControlProc, 0, reinterpret_cast<DWORD_PTR>(&accessible));
}
