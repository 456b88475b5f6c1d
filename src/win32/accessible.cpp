#include "accessible.h"

#include "lookup.h"

#include <oleacc.h>
#include <uiautomationcore.h>

#include <iterator>
#include <new>
#include <string>
#include <string_view>

namespace {

// UI Automation's notifications (Windows 10 1709 and later), which mingw-w64
// does not declare (its uiautomationcoreapi.h, which has the host provider,
// is not C++): an item added, every one of them spoken, none before what is
// being said.
using RaiseNotification = HRESULT(WINAPI *)(IRawElementProviderSimple *provider, int kind, int processing,
                                            BSTR displayString, BSTR activityId);
using HostProviderFromHwnd = HRESULT(WINAPI *)(HWND window, IRawElementProviderSimple **provider);
using ClientsAreListening = BOOL(WINAPI *)();
constexpr int notificationItemAdded = 0;
constexpr int notificationProcessingAll = 2;
constexpr wchar_t notificationActivity[] = L"zelk4.reportLog";

// A live region that a screen reader reads once it has said what it is saying
// (UI Automation's LiveSetting, Polite), as Windows 8 and later take it from
// an object of the older kind.
constexpr GUID liveSettingProperty = {0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
constexpr LONG liveSettingPolite = 1;
constexpr CLSID accPropServicesClass = {0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
constexpr IID accPropServicesInterface = {0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};

// Windows' part for screen readers (oleacc, and COM's ole32 and oleaut32),
// loaded the first time a screen reader asks or is to be told something,
// rather than imported: where no one listens, the program starts without it.
struct TComParts {
    decltype(&CreateStdAccessibleObject) createStdAccessibleObject = nullptr;
    decltype(&LresultFromObject) lresultFromObject = nullptr;
    decltype(&DispInvoke) dispInvoke = nullptr;
    decltype(&SysAllocStringLen) sysAllocStringLen = nullptr;
    decltype(&SysFreeString) sysFreeString = nullptr;
    decltype(&CoInitializeEx) coInitializeEx = nullptr;
    decltype(&CoCreateInstance) coCreateInstance = nullptr;
    decltype(&CoUninitialize) coUninitialize = nullptr;
};

// All of them, or none where one is missing.
const TComParts &comParts()
{
    static const TComParts found = [] {
        if (!loadSystemLibrary(L"ole32.dll") || !loadSystemLibrary(L"oleaut32.dll")
            || !loadSystemLibrary(L"oleacc.dll"))
            return TComParts{};
        const TComParts parts{
            lookUp<decltype(&CreateStdAccessibleObject)>(L"oleacc.dll", "CreateStdAccessibleObject"),
            lookUp<decltype(&LresultFromObject)>(L"oleacc.dll", "LresultFromObject"),
            lookUp<decltype(&DispInvoke)>(L"oleaut32.dll", "DispInvoke"),
            lookUp<decltype(&SysAllocStringLen)>(L"oleaut32.dll", "SysAllocStringLen"),
            lookUp<decltype(&SysFreeString)>(L"oleaut32.dll", "SysFreeString"),
            lookUp<decltype(&CoInitializeEx)>(L"ole32.dll", "CoInitializeEx"),
            lookUp<decltype(&CoCreateInstance)>(L"ole32.dll", "CoCreateInstance"),
            lookUp<decltype(&CoUninitialize)>(L"ole32.dll", "CoUninitialize")};
        const bool complete = parts.createStdAccessibleObject && parts.lresultFromObject && parts.dispInvoke
            && parts.sysAllocStringLen && parts.sysFreeString && parts.coInitializeEx && parts.coCreateInstance
            && parts.coUninitialize;
        return complete ? parts : TComParts{};
    }();
    return found;
}

// Whether this thread has asked for COM, and whether it was started then, for
// endComForScreenReaders to end.
thread_local bool comAsked = false;
thread_local bool comStarted = false;

// COM on the window's thread, started at its first need: screen readers are
// handed the accessible objects through it. False where Windows has not the
// parts for it.
bool startCom()
{
    const TComParts &com = comParts();
    if (!com.coInitializeEx)
        return false;
    if (!comAsked) {
        comAsked = true;
        // Started already in another mode, COM serves all the same.
        comStarted = SUCCEEDED(com.coInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    }
    return true;
}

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
    *out = comParts().sysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (!*out)
        return E_OUTOFMEMORY;
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, *out, length);
    return S_OK;
}

// What the program's accessible objects share: one object, whichever of its
// interfaces it is asked through, freed by its last release; late-bound calls
// as the type information of the Windows object it holds describes them; and
// that object's window, which screen readers look up through
// WindowFromAccessibleObject. It holds nothing of the window but that object,
// which answers for a window that is gone as Windows' own objects do.
class TAccessibleObject : public IAccessible, public IOleWindow
{
public:
    TAccessibleObject(const TAccessibleObject &) = delete;
    TAccessibleObject &operator=(const TAccessibleObject &) = delete;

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
        status = comParts().dispInvoke(static_cast<IAccessible *>(this), type, member, flags, parameters, result,
                                       exception, wrongArgument);
        type->Release();
        return status;
    }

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

protected:
    explicit TAccessibleObject(IAccessible *standard) : standard(standard) { standard->AddRef(); }
    virtual ~TAccessibleObject() { standard->Release(); }

    IAccessible *const standard;

private:
    LONG references = 1;
};

// A control's accessible object: the one Windows makes for it, which answers
// everything, but with the program's name (where it has one) and description
// of the control itself.
class TAccessibleControl final : public TAccessibleObject
{
public:
    TAccessibleControl(IAccessible *standard, const texts::Accessible &told) : TAccessibleObject(standard), told(told)
    {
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

private:
    const texts::Accessible &told;
};

// The text a screen reader is to speak after a step, as an object of the
// window's own where Windows has no UI Automation notifications: static text,
// of the window's client area, in no place of its own.
class TAccessibleSpokenText final : public TAccessibleObject
{
public:
    TAccessibleSpokenText(IAccessible *windowClient, std::wstring_view text)
        : TAccessibleObject(windowClient), text(text)
    {
    }

    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR *name) override
    {
        if (!isSelf(child))
            return E_INVALIDARG;
        if (!name)
            return E_POINTER;
        *name = comParts().sysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return *name ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT *role) override
    {
        return answerNumber(child, ROLE_SYSTEM_STATICTEXT, role);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT *state) override
    {
        return answerNumber(child, STATE_SYSTEM_READONLY, state);
    }
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch **parent) override
    {
        return standard->QueryInterface(__uuidof(IDispatch), reinterpret_cast<void **>(parent));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG *count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT, IDispatch **object) override { return noObject(object); }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT *child) override { return nothing(child); }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT *children) override { return nothing(children); }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG, VARIANT, VARIANT *end) override { return nothing(end); }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG, LONG, VARIANT *child) override { return nothing(child); }
    // What static text has not.
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT, BSTR *) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT, BSTR *) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR *) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR *, VARIANT, LONG *) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR *) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT, BSTR *) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT STDMETHODCALLTYPE accSelect(LONG, VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT STDMETHODCALLTYPE accLocation(LONG *, LONG *, LONG *, LONG *, VARIANT) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    static HRESULT answerNumber(const VARIANT &child, LONG number, VARIANT *out)
    {
        if (!isSelf(child))
            return E_INVALIDARG;
        if (!out)
            return E_POINTER;
        out->vt = VT_I4;
        out->lVal = number;
        return S_OK;
    }
    static HRESULT nothing(VARIANT *out)
    {
        if (!out)
            return E_POINTER;
        out->vt = VT_EMPTY;
        return S_FALSE;
    }
    static HRESULT noObject(IDispatch **object)
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        return E_INVALIDARG;
    }

    const std::wstring text;
};

// Hands the screen reader a new Object over window's standard client object,
// made with what follows it; the screen reader alone then holds it. Where it
// cannot be made or handed over, 0: the screen reader gets Windows' own. COM
// is started already.
template <class Object, class... Told>
LRESULT handOverWrapping(HWND window, WPARAM wParam, const Told &...told)
{
    const TComParts &com = comParts();
    IAccessible *standard = nullptr;
    if (FAILED(com.createStdAccessibleObject(window, OBJID_CLIENT, __uuidof(IAccessible),
                                             reinterpret_cast<void **>(&standard))))
        return 0;
    auto *wrapping = new (std::nothrow) Object(standard, told...);
    standard->Release();
    if (!wrapping)
        return 0;
    const LRESULT reference =
        com.lresultFromObject(__uuidof(IAccessible), wParam, static_cast<IAccessible *>(wrapping));
    wrapping->Release();
    return reference > 0 ? reference : 0;
}

// The described control's procedure, in place of its class's own: through
// SetWindowSubclass every message to the control would look up a window
// property, under Wine a round trip to its server, which made the window's
// start some milliseconds slower. What it tells is in the control's user
// data.
LRESULT CALLBACK describedControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_GETOBJECT) {
        const auto *told = reinterpret_cast<const texts::Accessible *>(GetWindowLongPtrW(control, GWLP_USERDATA));
        if (const LRESULT reference = answerScreenReader(control, wParam, lParam, *told))
            return reference;
    }
    const auto classProc = reinterpret_cast<WNDPROC>(GetClassLongPtrW(control, GCLP_WNDPROC));
    return CallWindowProcW(classProc, control, message, wParam, lParam);
}

} // namespace

// A new object each time, which the screen reader alone then holds.
LRESULT answerScreenReader(HWND control, WPARAM wParam, LPARAM lParam, const texts::Accessible &accessible)
{
    // Whatever a screen reader asks first, COM is there before the answer,
    // Windows' own included.
    if (!startCom())
        return 0;
    // The identifier is 32 bits, which 64-bit Windows may sign-extend.
    if (static_cast<DWORD>(lParam) != static_cast<DWORD>(OBJID_CLIENT))
        return 0;
    return handOverWrapping<TAccessibleControl>(control, wParam, accessible);
}

void describeToScreenReaders(HWND control, const texts::Accessible &accessible)
{
    SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&accessible));
    SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(describedControlProc));
}

namespace {

// UI Automation's notifications, where this Windows has them. Its core is
// not loaded until asked for; it is loaded from Windows' own folder.
struct TNotifications {
    RaiseNotification raise = nullptr;
    HostProviderFromHwnd hostProvider = nullptr;
    ClientsAreListening clientsAreListening = nullptr;
};

const TNotifications &notifications()
{
    static const TNotifications found = [] {
        if (!loadSystemLibrary(L"uiautomationcore.dll"))
            return TNotifications{};
        return TNotifications{
            lookUp<RaiseNotification>(L"uiautomationcore.dll", "UiaRaiseNotificationEvent"),
            lookUp<HostProviderFromHwnd>(L"uiautomationcore.dll", "UiaHostProviderFromHwnd"),
            lookUp<ClientsAreListening>(L"uiautomationcore.dll", "UiaClientsAreListening")};
    }();
    return found;
}

// Whether the text went out as a notification; where no client listens for
// one, none is made, and none is needed.
bool notified(HWND control, const std::wstring &text)
{
    const TNotifications &uia = notifications();
    if (!uia.raise || !uia.hostProvider)
        return false;
    if (uia.clientsAreListening && !uia.clientsAreListening())
        return true;
    if (!startCom())
        return false;
    const TComParts &com = comParts();
    IRawElementProviderSimple *provider = nullptr;
    if (FAILED(uia.hostProvider(control, &provider)))
        return false;
    BSTR display = com.sysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    BSTR activity = com.sysAllocStringLen(notificationActivity, std::size(notificationActivity) - 1);
    const bool raised = display && activity
        && SUCCEEDED(uia.raise(provider, notificationItemAdded, notificationProcessingAll, display, activity));
    com.sysFreeString(activity);
    com.sysFreeString(display);
    provider->Release();
    return raised;
}

void markPoliteLiveRegion(HWND window)
{
    if (!startCom())
        return;
    IAccPropServices *services = nullptr;
    if (FAILED(comParts().coCreateInstance(accPropServicesClass, nullptr, CLSCTX_INPROC_SERVER,
                                           accPropServicesInterface, reinterpret_cast<void **>(&services))))
        return;
    VARIANT polite{};
    polite.vt = VT_I4;
    polite.lVal = liveSettingPolite;
    services->SetHwndProp(window, static_cast<DWORD>(spokenTextObject), CHILDID_SELF, liveSettingProperty, polite);
    services->Release();
}

} // namespace

void TSpokenText::speakPolitely(HWND window, HWND control, std::string_view spoken)
{
    text.assign(spoken.begin(), spoken.end()); // ASCII
    if (notified(control, text))
        return;
    if (!markedLive) {
        markPoliteLiveRegion(window);
        markedLive = true;
    }
    // Windows drops the event at once where no one hooks it: no need to ask.
    NotifyWinEvent(EVENT_OBJECT_LIVEREGIONCHANGED, window, spokenTextObject, CHILDID_SELF);
}

LRESULT TSpokenText::answer(HWND window, WPARAM wParam, LPARAM lParam) const
{
    // As for a control: COM first, whatever is asked.
    if (!startCom())
        return 0;
    if (static_cast<DWORD>(lParam) != static_cast<DWORD>(spokenTextObject))
        return 0;
    return handOverWrapping<TAccessibleSpokenText>(window, wParam, std::wstring_view(text));
}

void endComForScreenReaders()
{
    if (comStarted)
        comParts().coUninitialize();
    comAsked = comStarted = false;
}
