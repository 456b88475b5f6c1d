#!/usr/bin/python3
"""Checks the browser edition's installable ZIP, zelk4-VERSION-web.zip.

    check-web-app.py --zip ZIP --page PAGE --head HEAD [--sums SHA256SUMS] members
    check-web-app.py --zip ZIP offline
    check-web-app.py --zip ZIP --version V --then-zip ZIP2 --then-version V2 --then-text TEXT update

members: the ZIP's members, in order, at one time; its index.html is PAGE
(the single-file page) with HEAD put in at the end of its head; its manifest
names the program, its icons are PNGs of the sizes it says; SHA256SUMS lists
the ZIP. offline: the ZIP unpacked under a sub-path of a local server and
opened in headless Chromium (tests/web's browser, with nothing leaving the
machine): installable by the DevTools protocol's account, its manifest and
the title bar's colours the form's, its service worker keeping every member
but itself; then, with the server stopped, the page still starts and steps.
update: ZIP installed from the server's sub-path, then ZIP2, another release
(version V2, its start log's version TEXT), published in its place at the
same address: at the app's next start with the network on, ZIP2's page runs
and its service worker keeps ZIP2's files alone, nothing of ZIP's; with the
server then stopped, ZIP2's page starts.
"""

import argparse
import hashlib
import json
import math
import os
import signal
import socket
import struct
import sys
import tempfile
import time
import zipfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(here, "..", "web"), os.path.join(here, "..", "e2e")]
from expected import CAPTION, START_LOG, YEAR_ROWS
from xsession import Failure, check, wait_for, wait_for_value
from zelk4_web_e2e import Browser, NoAnswer, Server, click, js, log, open_page

from selenium.common.exceptions import WebDriverException

MEMBERS = ["index.html", "manifest.webmanifest", "sw.js", "zelk4-192.png", "zelk4-512.png"]
# The sizes an installed app's icons are drawn from: Chromium wants one of
# 144 pixels or more, launchers and Android's splash screen take these.
INSTALLED_ICON_SIZES = {192, 512}
# The folder of the server that the app is unpacked into, as a school might.
SUB_PATH = "zelk4"


def png_size(png):
    check("a PNG's signature", png[:8], b"\x89PNG\r\n\x1a\n")
    return "%dx%d" % struct.unpack(">II", png[16:24])


def scenario_members(args):
    with zipfile.ZipFile(args.zip) as archive:
        infos = archive.infolist()
        check("the ZIP's members, in order", [info.filename for info in infos], MEMBERS)
        check("the members' times: one for all", len({info.date_time for info in infos}), 1)
        check("the members' modes", {info.filename: info.external_attr >> 16 for info in infos},
              {name: 0o100644 for name in MEMBERS})
        read = {name: archive.read(name) for name in MEMBERS}
    with open(args.page, "rb") as page, open(args.head, "rb") as head:
        page, head = page.read(), head.read()
    head_end = page.index(b"</head>")
    check("index.html: the page with the installable edition's head", read["index.html"],
          page[:head_end] + head + page[head_end:])
    manifest = json.loads(read["manifest.webmanifest"])
    check("the manifest's names, places and display",
          {key: manifest.get(key) for key in ("name", "short_name", "start_url", "scope", "display")},
          {"name": CAPTION, "short_name": "zelk4", "start_url": ".", "scope": ".", "display": "standalone"})
    icons = manifest["icons"]
    check("the icons' sizes, as the manifest says and as their pictures are",
          [(icon["sizes"], icon["type"]) for icon in icons],
          [(png_size(read[icon["src"]]), "image/png") for icon in icons])
    check("the installed app's icon sizes among them",
          INSTALLED_ICON_SIZES <= {int(icon["sizes"].split("x")[0]) for icon in icons}, True)
    if args.sums:
        with open(args.zip, "rb") as archive:
            line = f"{hashlib.sha256(archive.read()).hexdigest()}  {os.path.basename(args.zip)}"
        with open(args.sums) as sums:
            check("the ZIP's line in SHA256SUMS", line in sums.read().splitlines(), True)


def canvas_colour(driver):
    """The colour the form is drawn on, in the page's colour scheme, as #rrggbb."""
    rgb = js(driver, """
        const probe = document.body.appendChild(document.createElement('div'));
        probe.style.background = 'Canvas';
        const colour = getComputedStyle(probe).backgroundColor;
        probe.remove();
        return colour.match(/\\d+/g).map(Number);""")
    return "#%02x%02x%02x" % tuple(rgb)


def check_colours(driver, manifest):
    """The manifest's colours are the form's light ones; the title bar's, the
    form's in either scheme."""
    check("the manifest's colours: the form's, light", [manifest["background_color"], manifest["theme_color"]],
          [canvas_colour(driver)] * 2)
    for scheme in ("light", "dark"):
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                               {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
        wait_for(f"the {scheme} scheme",
                 lambda: js(driver, f"return matchMedia('(prefers-color-scheme: {scheme})').matches"))
        check(f"the title bar's colour: the form's, {scheme}",
              js(driver, """return [...document.querySelectorAll('meta[name=theme-color]')]
                                .filter(meta => matchMedia(meta.media).matches).map(meta => meta.content)"""),
              [canvas_colour(driver)])
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})


def caches(driver):
    """Each of the origin's caches by name, with the addresses it keeps."""
    return driver.execute_async_script("""
        const done = arguments[0];
        caches.keys().then(names => Promise.all(names.map(name => caches.open(name)
            .then(cache => cache.keys()).then(requests => [name, requests.map(request => request.url)]))))
          .then(entries => done(Object.fromEntries(entries)), error => done('cannot read: ' + error));""")


def refused(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=1).close()
    except ConnectionRefusedError:
        return True
    return False


def kept_page(driver):
    """The page the service worker's cache keeps, as text."""
    return driver.execute_async_script("""
        const done = arguments[0];
        caches.match('index.html').then(answer => answer ? answer.text() : 'none')
          .then(done, error => done('cannot read: ' + error));""")


def scenario_update(args):
    with tempfile.TemporaryDirectory(prefix="zelk4-web-app-") as site:
        app = os.path.join(site, SUB_PATH)
        with zipfile.ZipFile(args.zip) as archive:
            archive.extractall(app)
        server = Server(app)
        with Browser(server) as browser:
            driver = browser.driver
            start = server.url(SUB_PATH + "/")
            open_page(driver, start)
            wait_for("the first release's service worker to control the page",
                     lambda: js(driver, "return navigator.serviceWorker.controller?.state") == "activated")
            first = list(caches(driver))
            check("the first release's cache, named by its version",
                  (len(first), first[0].startswith(f"zelk4-{args.version}-")), (1, True))

            # The second release published at the same address, in place of the
            # first, and a second or more after it, as a release comes: the
            # server counts Last-Modified in whole seconds, and to the browser's
            # check of sw.js against the first's it would answer "not modified"
            # for files written within the same second.
            first_written = max(os.stat(os.path.join(app, name)).st_mtime for name in os.listdir(app))
            for name in os.listdir(app):
                os.remove(os.path.join(app, name))
            with zipfile.ZipFile(args.then_zip) as archive:
                archive.extractall(app)
                page = archive.read("index.html").decode()
            published = max(math.floor(first_written) + 1, time.time())
            for name in os.listdir(app):
                os.utime(os.path.join(app, name), (published, published))
            then_start_log = [f"Version: {args.then_text}" if row.startswith("Version: ") else row
                              for row in START_LOG]
            check("the second release's start log differs", then_start_log != START_LOG, True)

            # The next start, with the network on.
            driver.get(start)
            wait_for_value("the second release's start log at the next start", lambda: log(driver), then_start_log)
            kept = wait_for("the second release's cache alone",
                            lambda: (lambda names: len(names) == 1 and names[0] != first[0] and names)(
                                list(caches(driver))))
            check("the cache's name: the second release's version",
                  kept[0].startswith(f"zelk4-{args.then_version}-"), True)
            check("the page the cache keeps: the second release's", kept_page(driver) == page, True)
            server.__exit__(None, None, None)
            check("the server stopped: its port refuses", refused(server.port), True)
            driver.get(start)
            wait_for_value("the second release's start log, offline", lambda: log(driver), then_start_log)


def scenario_offline(args):
    with tempfile.TemporaryDirectory(prefix="zelk4-web-app-") as site:
        app = os.path.join(site, SUB_PATH)
        with zipfile.ZipFile(args.zip) as archive:
            archive.extractall(app)
            manifest = json.loads(archive.read("manifest.webmanifest"))
        # tests/web's server serves the folder around the "page" it is given:
        # given the app's folder, the app is at /zelk4/.
        server = Server(app)
        with Browser(server) as browser:
            driver = browser.driver
            start = server.url(SUB_PATH + "/")
            # What an older build left at this origin, and another app's cache beside it.
            driver.get(server.url())
            js(driver, "caches.open('zelk4-0.0-older'); caches.open('another-app')")
            wait_for("the caches made", lambda: set(caches(driver)) == {"zelk4-0.0-older", "another-app"})

            open_page(driver, start)
            wait_for("the service worker to control the page",
                     lambda: js(driver, "return navigator.serviceWorker.controller?.state") == "activated")
            check("what keeps Chromium from installing the app",
                  driver.execute_cdp_cmd("Page.getInstallabilityErrors", {}), {"installabilityErrors": []})
            shown = driver.execute_cdp_cmd("Page.getAppManifest", {})
            check("the manifest Chromium read, and its errors",
                  (shown["url"], json.loads(shown["data"]), shown["errors"]),
                  (start + "manifest.webmanifest", manifest, []))
            check("the installed app's id", driver.execute_cdp_cmd("Page.getAppId", {}).get("appId"), start)
            check_colours(driver, manifest)
            kept = caches(driver)
            check("the caches: this build's, named by its version, and the other app's",
                  (len(kept), "another-app" in kept,
                   any(name.startswith(f"zelk4-{args.version}-") for name in kept)), (2, True, True))
            check("what this build's cache keeps",
                  sorted(next(urls for name, urls in kept.items() if name != "another-app")),
                  [start + name for name in MEMBERS if name != "sw.js"])
            server.__exit__(None, None, None)
            check("the server stopped: its port refuses", refused(server.port), True)

            for address in (start, start + "index.html"):
                driver.get(address)
                wait_for_value(f"the start log, offline, at {address}", lambda: log(driver), START_LOG)
                click(driver, "buDoYear")
                wait_for_value(f"a year's row at the top, offline, at {address}", lambda: log(driver),
                               [YEAR_ROWS[0]] + START_LOG)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ("--page", "--head", "--sums", "--version", "--then-zip", "--then-version", "--then-text"):
        parser.add_argument(option)
    parser.add_argument("--zip", required=True)
    parser.add_argument("scenario", choices=["members", "offline", "update"])
    args = parser.parse_args()
    # Out of time, the run still ends its browser and says why, before ctest's
    # limit (600 s) kills it outright; ended by a person, likewise.
    signal.signal(signal.SIGALRM, lambda *_: sys.exit("FAIL: the scenario took longer than 150 s"))
    signal.alarm(150)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        globals()[f"scenario_{args.scenario}"](args)
    except (Failure, WebDriverException, NoAnswer) as failure:
        print(f"FAIL: {failure}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
