#!/usr/bin/python3
"""The zelk4 page on the devices it is for, and as a peer's tools judge it:
phones, tablets and a window at 400 % (Chromium's device emulation, a touch
screen among it; elsewhere the viewport its driver can set), taps, the text
spacing a reader's own style sheet may set, a default font size of 200 %,
leaving the page, and axe-core's rules. Run as zelk4_web_e2e.py is, with
these scenarios.

    zelk4_web_devices.py --page PATH [--browser ENGINE] SCENARIO
"""

import json
import os
import sys

import zelk4_web_e2e as e2e
from zelk4_web_e2e import (DESIGN, START_LOG, YEAR_ROWS, Browser, cannot, check, check_ended, check_fits,
                           check_screen, click, file_url, focused, js, log, open_page, press, skipped, wait_for,
                           wait_for_value)

# name, viewport in CSS pixels, device pixels per CSS pixel, whether it is
# a touch screen, the browser's zoom
DEVICES = [
    ("a 320 x 568 phone", 320, 568, 2, True, 1),
    ("a 390 x 844 phone", 390, 844, 3, True, 1),
    ("an 820 x 1180 tablet", 820, 1180, 2, True, 1),
    ("a 1366 x 768 screen with a mouse", 1366, 768, 1, False, 1),
    ("a 1366 x 768 touch screen", 1366, 768, 1, True, 1),
    ("a 1280 x 720 window at 400 %", 320, 180, 1, False, 4),
]
PHONE = DEVICES[1]
# WCAG 2.1's criterion 1.4.12: what a reader's style sheet may set, which
# the page must bear without losing text.
TEXT_SPACING = """* { line-height: 1.5 !important; letter-spacing: 0.12em !important;
                     word-spacing: 0.16em !important; }
                  p { margin-bottom: 2em !important; }"""
AXE_RULES = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa", "best-practice"]


def emulate(browser, device):
    """The browser made the device, as far as its driver can; the reason
    where it cannot set the device's viewport."""
    name, width, height, ratio, touch, zoom = device
    if e2e.ENGINE == "chromium":
        if zoom == 1:
            browser.browser.cdp("Emulation.setDeviceMetricsOverride", {
                "width": width, "height": height, "deviceScaleFactor": ratio, "mobile": touch})
            browser.browser.cdp("Emulation.setTouchEmulationEnabled", {"enabled": touch, "maxTouchPoints": 5})
        else:
            browser.set_size(width, height)
        return None
    if touch:
        skipped(f"the touch screen of {name}", "its driver emulates none: its viewport with a mouse")
    if e2e.ENGINE == "firefox":
        browser.browser.set_size(width, height, ratio * zoom)
        return None
    if ratio != 1:
        skipped(f"the device pixel ratio of {name}", "its driver sets none (the desktop's scale is fixed at its start)")
    if browser.set_size(width, height) != (width, height):
        return "MiniBrowser's window is never narrower than its toolbar"
    return None


def browsers_for(devices):
    """A browser for each zoom that devices need, with the devices at it."""
    for zoom in sorted({device[-1] for device in devices}):
        # Firefox's viewport of as many device pixels for each CSS pixel is the zoom's.
        if zoom != 1 and e2e.ENGINE == "webkitgtk":
            for device in devices:
                if device[-1] == zoom:
                    skipped(device[0], "its driver sets no page zoom")
            continue
        with Browser(zoom=zoom) as browser:
            yield browser, [device for device in devices if device[-1] == zoom]


def on_devices(devices, page, each):
    """each(browser, driver, name, width, height) with the page opened anew
    on each device that this engine can be."""
    for browser, at_zoom in browsers_for(devices):
        for device in at_zoom:
            reason = emulate(browser, device)
            if reason:
                skipped(device[0], reason)
                continue
            open_page(browser.driver, file_url(page))
            each(browser, browser.driver, *device[:3])


def scenario_devices(page):
    """On each device nothing scrolls sideways and nothing is cut; with a
    mouse at the designed size and above the form is the desktop's (check_screen)."""
    def each(browser, driver, name, width, height):
        at = f"on {name}"
        check(f"the viewport {at}", browser.browser.viewport(), [width, height])
        check_screen(driver, at)
        coarse = js(driver, "return matchMedia('(pointer: coarse)').matches")
        print(f"{name}: {'touch' if coarse else 'mouse'}, devicePixelRatio {js(driver, 'return devicePixelRatio')}")

    on_devices(DEVICES, page, each)


def tap(driver, control):
    """A finger's tap at the control's middle, as a touch screen sends it."""
    x, y = js(driver, """const box = document.getElementById(arguments[0]).getBoundingClientRect();
                         return [box.x + box.width / 2, box.y + box.height / 2];""", control)
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})


def scenario_touch(page):
    """On a phone a tap is a click, two quick taps two clicks (no double-tap
    zoom), and the log's text is large enough that focusing it does not
    zoom the page (16 px)."""
    if e2e.ENGINE != "chromium":
        cannot("its driver sends no touch events")
    with Browser() as browser:
        driver = browser.driver
        emulate(browser, PHONE)
        open_page(driver, file_url(page))
        check("taps that wait for a second tap",
              js(driver, """return [...document.querySelectorAll('#zelk4f1 button, #zelk4f1 label, #meReportData')]
                                .filter(c => getComputedStyle(c).touchAction != 'manipulation').map(c => c.id)"""), [])
        tap(driver, "buDoYear")
        wait_for_value("the log after a tap on the step", lambda: log(driver), [YEAR_ROWS[0]] + START_LOG)
        tap(driver, "buDoYear")
        tap(driver, "buDoYear")
        wait_for_value("the log after two quick taps", lambda: log(driver), YEAR_ROWS[::-1] + START_LOG)
        check("the page's zoom after the taps", js(driver, "return visualViewport.scale"), 1)
        tap(driver, "meReportData")
        wait_for_value("the focus after a tap on the log", lambda: focused(driver), "meReportData")
        check("the log's text size, at which a phone does not zoom into it",
              js(driver, "return parseFloat(getComputedStyle(document.getElementById('meReportData')).fontSize)")
              >= 16, True)
        check("the page's zoom with the log focused", js(driver, "return visualViewport.scale"), 1)
        tap(driver, "buRestartSim")
        wait_for_value("the log's top after a tap on the restart", lambda: log(driver)[:len(e2e.RESTART_NOTICE)],
                       e2e.RESTART_NOTICE)


def scenario_spacing(page):
    """With WCAG's text spacing no text is cut or covered, and nothing
    scrolls sideways: with a mouse on a wide screen (the desktop's form,
    its labels' taller lines then reaching into the next label's box, their
    texts apart) and on phones (one column, the rows then wrapped)."""
    def each(browser, driver, name, width, height):
        js(driver, "const style = document.createElement('style'); style.textContent = arguments[0];"
                   "document.head.append(style);", TEXT_SPACING)
        check_fits(driver, f"on {name}, with the text spacing", rows_whole=False, boxes_apart=False)

    on_devices([device for device in DEVICES if device[0] in
                ("a 320 x 568 phone", "a 390 x 844 phone", "a 1366 x 768 screen with a mouse")], page, each)


def scenario_textsize(page):
    """With the reader's default font size at 200 % (32 px in the browser's
    settings, as large as Firefox's "Zoom text only" at 200 % makes the
    page's texts) no text is cut or covered: the desktop's form, twice as
    large, in a large window; one column in a smaller one."""
    with Browser(text_size=32) as browser:
        driver = browser.driver
        open_page(driver, file_url(page))
        check("the log's font size", js(driver, "return getComputedStyle(document.getElementById('meReportData'))"
                                                ".fontSize"), "26px")
        for width, height in ((1280, 720), (800, 600), (390, 844)):
            browser.set_size(width, height)
            open_page(driver, file_url(page))
            check_fits(driver, f"at {width} x {height}, its text at 200 %", rows_whole=width >= 1280)


def leave_page_questions(driver):
    """How many times the browser has asked whether to leave the page since
    last asked (its driver answers each itself, to leave)."""
    if e2e.ENGINE == "firefox":
        events = [params for method, params in driver.events if method == "browsingContext.userPromptOpened"]
        driver.events.clear()
        return sum(1 for params in events if params["type"] == "beforeunload")
    events = [json.loads(entry["message"])["message"] for entry in driver.get_log("performance")]
    return sum(1 for event in events if event["method"] == "Page.javascriptDialogOpening"
               and event["params"]["type"] == "beforeunload")


def check_reload(driver, when, asks):
    """A reload the page itself starts, which asks as a person's would."""
    leave_page_questions(driver)
    js(driver, "window.beforeReload = true; setTimeout(() => location.reload())")
    wait_for(f"the page reloaded {when}", lambda: not js(driver, "return !!window.beforeReload"))
    wait_for_value(f"the log after the reload {when}", lambda: log(driver), START_LOG)
    check(f"the browser's leave-page questions {when}", leave_page_questions(driver), 1 if asks else 0)


def scenario_leaving(page):
    """Leaving a page with nothing of the user's in it asks nothing; after a
    step or typing, the browser asks; Quit asks nothing, and in a tab whose
    history is this page alone (a file opened by a double-click, a link
    opened in a new tab) it closes the tab."""
    if e2e.ENGINE == "webkitgtk":
        cannot("WebKitWebDriver tells of no leave-page question")
    with Browser(performance_log=True) as browser:
        driver = browser.driver
        open_page(driver, file_url(page))
        if e2e.ENGINE == "firefox":
            driver.subscribe("browsingContext.userPromptOpened")
        else:
            driver.execute_cdp_cmd("Page.enable", {})
        click(driver, "buRestartSim")
        check_reload(driver, "after a restart alone", asks=False)
        click(driver, "buDoYear")
        check_reload(driver, "after a step", asks=True)
        click(driver, "meReportData")
        press(driver, "x")
        check_reload(driver, "after typing", asks=True)
        click(driver, "buDoYear")
        click(driver, "buQuit")
        check_ended(driver, "by Quit, in a tab with pages before it")
        check("the browser's leave-page questions on Quit", leave_page_questions(driver), 0)
        if e2e.ENGINE == "firefox":
            skipped("Quit in a tab whose history is the page alone",
                    "its driver opens a tab at about:blank, a page in its history before this one")
            return

        opener = driver.current_window_handle
        target = driver.execute_cdp_cmd("Target.createTarget", {"url": file_url(page)})["targetId"]
        driver.switch_to.window(target)
        wait_for_value("the log in a tab of its own", lambda: log(driver), START_LOG)
        check("the tab's history", js(driver, "return history.length"), 1)
        click(driver, "buDoYear")
        click(driver, "buQuit")
        wait_for("Quit to close the tab whose history is the page alone", lambda: target not in driver.window_handles)
        driver.switch_to.window(opener)


def axe_violations(driver, source):
    if not js(driver, "return !!window.axe"):
        js(driver, source)
    return driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        axe.run(document, {runOnly: {type: 'tag', values: arguments[0]}}).then(
            results => done(results.violations.map(v => [v.id, v.help, v.nodes.map(n => n.target.join(' '))])),
            error => done([['axe failed', String(error), []]]));""", AXE_RULES)


def scenario_axe(page):
    """axe-core, of the version tests/npm pins, finds nothing against WCAG
    2.0, 2.1 and 2.2 A and AA nor its best practices: at the designed size
    and on a phone, at start and after a step."""
    with open(os.path.join(os.environ["ZELK4_NPM_MODULES"], "axe-core", "axe.min.js")) as script:
        source = script.read()
    designed = ("the designed size", *DESIGN, 1, False, 1)

    def each(browser, driver, name, width, height):
        check(f"axe-core's findings on {name}, at start", axe_violations(driver, source), [])
        click(driver, "buDoYear")
        wait_for_value("the log after a step", lambda: log(driver)[0], YEAR_ROWS[0])
        check(f"axe-core's findings on {name}, after a step", axe_violations(driver, source), [])
        print(f"axe-core {js(driver, 'return axe.version')}: nothing found on {name}")

    on_devices([designed, PHONE], page, each)


if __name__ == "__main__":
    vars(e2e).update({name: value for name, value in globals().items() if name.startswith("scenario_")})
    sys.exit(e2e.main())
