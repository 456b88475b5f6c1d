// The program's start-up in a browser: the page is the window, and the
// browser's event loop is the program's. The form is activated when the page
// is first shown, once per load: a page opened in a background tab waits
// until it is looked at.
#include "zelk4u1.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

namespace {

bool formActivated = false;

void activateFormOnce()
{
    if (formActivated)
        return;
    formActivated = true;
    zelk4f1.FormActivate();
}

EM_BOOL pageShown(int, const EmscriptenVisibilityChangeEvent *event, void *)
{
    if (!event->hidden)
        activateFormOnce();
    return EM_FALSE;
}

} // namespace

// The page binds its controls' events to these by name (Module._buDoYearClick, ...).
extern "C" {
EMSCRIPTEN_KEEPALIVE void buDoYearClick() { zelk4f1.buDoYearClick(); }
EMSCRIPTEN_KEEPALIVE void buRestartSimClick() { zelk4f1.buRestartSimClick(); }
EMSCRIPTEN_KEEPALIVE void buQuitClick() { zelk4f1.buQuitClick(); }
EMSCRIPTEN_KEEPALIVE void buCopyURLClick() { zelk4f1.buCopyURLClick(); }
EMSCRIPTEN_KEEPALIVE void laClickToCopyClick() { zelk4f1.laClickToCopyClick(); }
}

int main()
{
    EmscriptenVisibilityChangeEvent visibility{};
    emscripten_get_visibility_status(&visibility);
    if (visibility.hidden)
        emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, pageShown);
    else
        activateFormOnce();
    // The page, and with it the program, goes on after main returns.
    return 0;
}
