#ifndef ZELK4U1_H
#define ZELK4U1_H

#include "accessible.h"
#include "foodchain.h"

#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <type_traits>

// The controls' identifiers, named as the controls are. None is IDOK or
// IDCANCEL, which the dialog keys Return and Escape send.
enum class ControlId : int {
    buQuit = 101,
    meReportData,
    buDoYear,
    laMemoColHeadings,
    laBM_def,
    buRestartSim,
    laLinkToTutTxt,
    laClickToCopy,
    buCopyURL,
};

// The main window: the food-chain model's report log and the buttons that drive it.
// Creating one creates its window, not yet shown; the message loop is the caller's,
// and hands the window its dialog keys with IsDialogMessage.
class Tzelk4f1
{
public:
    explicit Tzelk4f1(HINSTANCE instance);
    ~Tzelk4f1();
    Tzelk4f1(const Tzelk4f1 &) = delete;
    Tzelk4f1 &operator=(const Tzelk4f1 &) = delete;

    // The window, until it is destroyed.
    HWND Handle() const { return handle; }

    // Report log
    void AddToTopOfMemo(const std::string &sLineToAddL);
    void InitOnce();

    // Simulation, each with its row at the top of the log
    void InitToRestartSim();
    void DoYear();
    void ReportBiomasses();

    // Event handlers
    void FormCreate();
    void FormActivate();
    void buDoYearClick();
    void buRestartSimClick();
    void buQuitClick();
    void buCopyURLClick();
    void laClickToCopyClick();

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void createControls();
    void layOutForDpi();
    void fitControlsToTheirTexts();
    void anchorControls(int clientWidth, int clientHeight);
    void dpiChanged(UINT newDpi, const RECT &suggestedFrame);
    void clicked(int id);
    void activateOnce();
    void rememberFocus();

    struct FontDeleter {
        void operator()(HFONT font) const { DeleteObject(font); }
    };
    using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;
    struct IconDeleter {
        void operator()(HICON icon) const { DestroyIcon(icon); }
    };
    using Icon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

    HWND handle = nullptr;
    HWND buQuit = nullptr;
    HWND meReportData = nullptr;
    HWND buDoYear = nullptr;
    HWND laMemoColHeadings = nullptr;
    HWND laBM_def = nullptr;
    HWND buRestartSim = nullptr;
    HWND laLinkToTutTxt = nullptr;
    HWND laClickToCopy = nullptr;
    HWND buCopyURL = nullptr;
    Font messageFont;
    Font reportFont;
    Icon bigIcon;
    Icon smallIcon;

    // The DPI the window is laid out for: every figure of the form is given
    // in 96-DPI pixels and scaled to it.
    UINT dpi = USER_DEFAULT_SCREEN_DPI;
    // Each control and its place in the form, in 96-DPI pixels.
    struct FormPlace {
        HWND control;
        RECT place;
    };
    std::array<FormPlace, 9> formPlaces{};

    TFoodChain model;
    TSpokenText spokenText;

    // The start-up runs once per run: at the first activation, or once the
    // window has been shown where it never becomes active.
    bool formActivated = false;
    // Where the keyboard focus goes back to when the window is active again.
    HWND lastFocus = nullptr;

    // The form's client area and the anchored controls' places in it, at
    // the window's DPI, from which resizing re-places them.
    SIZE designedClient{};
    RECT designedMemo{};
    POINT designedQuit{};
    POINT designedDoYear{};
    POINT designedRestartSim{};
};

// The program's main window, while it exists.
extern Tzelk4f1 *zelk4f1;

#endif // ZELK4U1_H
