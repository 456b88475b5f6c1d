"""The browsers the page's tests and benchmark run in, one class for each
engine: headless Chromium through chromedriver, WebKitGTK's MiniBrowser
through WebKitWebDriver on an X session of its own, and headless Firefox ESR
over its own WebDriver BiDi. Each has a home of its own (its profile inside
it), meets a proxy that refuses every connection, so that nothing leaves the
machine, and is ended with everything it started by process ID."""

import contextlib
import functools
import http.server
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from xsession import WAIT, Session, wait_for  # noqa: E402

import bidi  # noqa: E402
from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402

# Debian's /usr/bin/chromium is a script that adds flags and Debian's keys for Google's services.
CHROMIUM = "/usr/lib/chromium/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
WEBKITWEBDRIVER = "/usr/bin/WebKitWebDriver"
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
FIREFOX = "/usr/lib/firefox-esr/firefox-esr"
REFUSING_PROXY = ("127.0.0.1", 9)
ENGINES = ("chromium", "webkitgtk", "firefox")


def processes_naming(text):
    """The processes whose command line holds text."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                if text.encode() in cmdline.read():
                    found.append(int(pid))
        except OSError:
            pass
    return found


def private_bytes(pids):
    """The private memory of the processes pids, as the kernel counts it,
    but for what they have freed and handed back lazily (madvise's
    MADV_FREE: Firefox's allocator), which the kernel takes back once it
    needs the memory and counts as theirs until then."""
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                for line in rollup:
                    field, value = line.split(":", 1)
                    if field in ("Private_Clean", "Private_Dirty"):
                        total += int(value.split()[0]) * 1024
                    elif field == "LazyFree":
                        total -= int(value.split()[0]) * 1024
        except (OSError, ValueError):
            pass
    return total


class Server:
    """The page's folder over HTTP on a loopback port of this run's own, with
    the headers given on every answer, and what it was asked for, in order;
    page is the page's own name there."""

    def __init__(self, page, headers=None):
        self.page = os.path.basename(page)
        self.requests = []
        requests = self.requests

        class Handler(http.server.SimpleHTTPRequestHandler):
            def end_headers(self):
                for name, value in (headers or {}).items():
                    self.send_header(name, value)
                super().end_headers()

            def log_request(self, code="-", size="-"):
                requests.append(f"{self.command} {self.path}")

            def log_message(self, format, *args):
                pass

        folder = os.path.dirname(os.path.abspath(page))
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                                     functools.partial(Handler, directory=folder))
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def url(self, path="", host="127.0.0.1"):
        return f"http://{host}:{self.port}/{path}"

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()


class Browser:
    """What every engine's browser shares: a home whose path every process it
    starts names (its profile is inside), found and ended by that. Started
    by a subclass's start(); size() is the viewport in CSS pixels."""

    engine = None

    def __init__(self, *args, **kwargs):
        self.driver = None
        self.home = tempfile.mkdtemp(prefix=f"zelk4-{self.engine}-")
        self.profile = os.path.join(self.home, "profile")
        try:
            self.start(*args, **kwargs)
            self.driver.set_script_timeout(3 * WAIT)
        except BaseException:
            self.print_state()
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    @property
    def version(self):
        return self.driver.capabilities["browserVersion"]

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def viewport(self):
        return self.js("return [innerWidth, innerHeight]")

    def wait_for_size(self, width, height):
        wait_for(f"a viewport of {width} x {height}", lambda: self.viewport() == [width, height])
        return width, height

    def own_processes(self):
        return processes_naming(self.home)

    def quit(self):
        """Ends the browser as its user would (its logs then complete)."""
        if self.driver:
            try:
                self.driver.quit()
            except Exception:  # whatever state it is in, it is ended below
                pass
            self.driver = None

    def end_started(self):
        """Ends what the subclass started beside the browser: its driver, its session."""

    def print_state(self):
        """What the browser's processes were doing, for a run that failed."""
        print(f"--- the {self.engine} processes (pid, name, state, waiting in; TCP connections)")
        for line in describe_processes(self.own_processes()):
            print(line)

    def close(self):
        self.quit()
        self.end_started()
        # Whatever quitting left: the browser's helpers, Chromium's detached crash handler.
        for pid in self.own_processes():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        wait_for("the browser's processes to end", lambda: not self.own_processes())
        shutil.rmtree(self.home, ignore_errors=True)


class Chromium(Browser):
    """Headless Chromium through chromedriver, or, given an X session, in a
    window on its display, handing the session's accessibility bus what it
    shows, as to a screen reader. arguments are the browser's beyond the
    usual ones; bypass, the proxy's exceptions (the loopback ports of a
    test's own servers); prefs, its settings; trace, the categories of
    Chromium's trace that the driver's performance log holds."""

    engine = "chromium"

    def start(self, arguments=(), bypass=(), prefs=None, logging=None, trace=(), session=None):
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        environment = {"HOME": self.home, "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"}
        if session:
            # No keyring: a desktop's would ask for its password. No bar
            # saying the browser is driven, which a screen reader reads out.
            shown = ["--force-renderer-accessibility", "--password-store=basic"]
            options.add_experimental_option("excludeSwitches", ["enable-automation"])
            environment.update({name: session.env[name]
                                for name in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR")})
        else:
            shown = ["--headless=new"]
        # Loopback goes to the refusing proxy too, but for the servers named.
        for argument in (*shown, f"--user-data-dir={self.profile}",
                         "--proxy-server=http://%s:%d" % REFUSING_PROXY,
                         "--proxy-bypass-list=" + ";".join(("<-loopback>",) + tuple(bypass)),
                         "--disable-background-networking", "--disable-component-update",
                         "--no-first-run", "--disable-sync", *arguments):
            options.add_argument(argument)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        if prefs:
            options.add_experimental_option("prefs", prefs)
        if trace:
            options.add_experimental_option("perfLoggingPrefs", {"traceCategories": ",".join(trace)})
            logging = {**(logging or {}), "performance": "ALL"}
        if logging:
            options.set_capability("goog:loggingPrefs", logging)
        self.service = Service(CHROMEDRIVER, log_path=os.path.join(self.home, "chromedriver.log"), env=environment)
        self.driver = webdriver.Chrome(options=options, service=self.service)

    def cdp(self, command, parameters):
        return self.driver.execute_cdp_cmd(command, parameters)

    def set_size(self, width, height, zoom=1):
        """The viewport, in CSS pixels at the browser's zoom."""
        window = self.cdp("Browser.getWindowForTarget", {})["windowId"]
        self.cdp("Browser.setContentsSize", {"windowId": window, "width": width * zoom, "height": height * zoom})
        return self.wait_for_size(width, height)

    def page_processes(self):
        return [pid for pid in self.own_processes() if b"--type=renderer" in cmdline_of(pid)]

    def collect_garbage(self):
        """A garbage collection, with the caches that memory pressure empties emptied."""
        self.cdp("HeapProfiler.collectGarbage", {})
        self.cdp("Memory.simulatePressureNotification", {"level": "critical"})
        self.cdp("HeapProfiler.collectGarbage", {})

    def end_started(self):
        chromedriver = getattr(self, "service", None) and self.service.process  # none if it never started
        if chromedriver and chromedriver.poll() is None:
            chromedriver.kill()
            chromedriver.wait()


class WebKitGTK(Browser):
    """WebKitGTK's MiniBrowser through WebKitWebDriver, on an X session of
    its own (Xvfb, a session bus that also carries the accessibility tree,
    openbox); scale is the desktop's, GDK_SCALE's."""

    engine = "webkitgtk"

    def start(self, scale=1, no_proxy=()):
        self.session = Session().__enter__()
        self.session.env.update({"HOME": self.home, "GDK_SCALE": str(scale)})
        port = free_port()
        # Its command line names the home, and so that of each process it starts.
        self.webdriver = self.session.spawn([WEBKITWEBDRIVER, f"--port={port}", "--host=127.0.0.1"])
        url = f"http://127.0.0.1:{port}"
        wait_for("WebKitWebDriver to answer", lambda: answers(url + "/status"))
        options = webdriver.WebKitGTKOptions()
        options.binary_location = MINIBROWSER
        options.add_argument("--automation")  # its data, then, in memory alone
        # The proxy is MiniBrowser's own setting, not the session's: given a
        # session's noProxy list, WebKitGTK 2.50 now and then crashes copying
        # it (g_strdupv on a pointer that is none, in
        # webkit_network_proxy_settings_new; 2.52 hung the same way), and
        # WebKitWebDriver then waits for the browser it lost, without end.
        options.add_argument("--proxy=http://%s:%d" % REFUSING_PROXY)
        for host in no_proxy:
            options.add_argument(f"--ignore-host={host}")
        self.driver = webdriver.Remote(command_executor=url, options=options)

    def own_processes(self):
        """WebKitWebDriver, MiniBrowser, and its web and network processes."""
        return sorted(set(processes_naming(self.home)) | set(descendants(self.webdriver.pid)
                                                              if hasattr(self, "webdriver") else []))

    def set_size(self, width, height):
        """The viewport, in CSS pixels: the window is that and its toolbar.
        MiniBrowser's window is never narrower than its toolbar (447 px
        here): the viewport it gets is what this returns."""
        outer = self.js("return [outerWidth - innerWidth, outerHeight - innerHeight]")
        window = self.driver.set_window_rect(width=width + outer[0], height=height + outer[1])
        return self.wait_for_size(window["width"] - outer[0], window["height"] - outer[1])

    def page_processes(self):
        return [pid for pid in self.own_processes() if b"WebKitWebProcess" in cmdline_of(pid)]

    def print_state(self):
        super().print_state()
        if getattr(self, "session", None):
            self.session.print_logs()  # WebKitWebDriver's, and the browser's it started

    def end_started(self):
        if getattr(self, "session", None):
            self.session.close()
            self.session = None


class Firefox(Browser):
    """Headless Firefox ESR over its own WebDriver BiDi. prefs are its
    settings beyond the usual ones; no_proxy, the hosts it reaches without
    the refusing proxy; system_access lets the driver run scripts in the
    browser's own window (collect_garbage() needs it)."""

    engine = "firefox"

    def start(self, prefs=None, no_proxy=(), system_access=False):
        os.mkdir(self.profile)
        settings = {
            "network.proxy.type": 1, "network.proxy.http": REFUSING_PROXY[0],
            "network.proxy.http_port": REFUSING_PROXY[1], "network.proxy.ssl": REFUSING_PROXY[0],
            "network.proxy.ssl_port": REFUSING_PROXY[1], "network.proxy.allow_hijacking_localhost": True,
            "network.proxy.no_proxies_on": ", ".join(no_proxy),
            # The remote agent's own settings keep Firefox's services quiet; these the rest.
            "browser.shell.checkDefaultBrowser": False, "datareporting.policy.dataSubmissionEnabled": False,
            "toolkit.telemetry.enabled": False, "app.normandy.enabled": False,
            "browser.newtabpage.enabled": False, "browser.startup.homepage": "about:blank",
            **(prefs or {})}
        with open(os.path.join(self.profile, "user.js"), "w") as user:
            for name, value in settings.items():
                user.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        log = os.path.join(self.home, "firefox.log")
        with open(log, "w") as output:
            self.process = subprocess.Popen(
                [FIREFOX, "--headless", "--no-remote", "--profile", self.profile, "--remote-debugging-port", "0",
                 *(["--remote-allow-system-access"] if system_access else []), "about:blank"], stdout=output, stderr=subprocess.STDOUT, start_new_session=True,
                env={"HOME": self.home, "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "MOZ_CRASHREPORTER_DISABLE": "1"})

        def listening():
            with open(log) as output:
                return next((line.split()[-1] for line in output if line.startswith("WebDriver BiDi listening")),
                            None)

        self.driver = bidi.Driver(wait_for("Firefox to listen for WebDriver BiDi", listening), 3 * WAIT)

    def own_processes(self):
        return sorted(set(processes_naming(self.home)) | set(descendants(self.process.pid) if hasattr(self, "process")
                                                              else []))

    def set_size(self, width, height, scale=None):
        self.driver.set_viewport(width, height, scale)
        return self.wait_for_size(width, height)

    def page_processes(self):
        """The content processes that hold pages: of file:// pages, and of
        sites, each isolated; not the spare ones Firefox keeps started."""
        return [pid for pid in self.own_processes() if process_name(pid) in ("file:// Content", "Isolated Web Co")]

    def collect_garbage(self):
        """Asks every content process to free what it can, as about:memory's
        "Minimize memory usage" does (garbage and cycle collections, caches
        emptied), and the browser's own process to collect. The content
        processes do it a moment later, on their own threads."""
        chrome = self.driver.command("browsingContext.getTree", {"moz:scope": "chrome"})["contexts"][0]["context"]
        result = self.driver.command("script.evaluate", {
            "expression": 'Services.obs.notifyObservers(null, "child-mmu-request"); Cu.forceGC(); Cu.forceCC();',
            "target": {"context": chrome}, "awaitPromise": False})
        if result["type"] == "exception":
            raise RuntimeError(f"no garbage collection: {result['exceptionDetails']['text']}")

    def end_started(self):
        process = getattr(self, "process", None)
        if process and process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


def descendants(pid):
    """pid and the processes it started, and theirs."""
    children = {}
    for each in filter(str.isdigit, os.listdir("/proc")):
        try:
            parent = int(stat_fields(each)[1])
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(parent, []).append(int(each))
    found, waiting = [], [pid] if os.path.exists(f"/proc/{pid}") else []
    while waiting:
        each = waiting.pop()
        found.append(each)
        waiting += children.get(each, [])
    return found


TCP_STATES = {1: "established", 2: "syn-sent", 3: "syn-received", 4: "fin-wait-1", 5: "fin-wait-2",
              6: "time-wait", 7: "closed", 8: "close-wait", 9: "last-ack", 10: "listening", 11: "closing"}


def tcp_sockets():
    """Each TCP socket's inode: its local and remote port on loopback, and state."""
    sockets = {}
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as rows:
                next(rows)
                for row in rows:
                    fields = row.split()
                    local, remote = (int(address.rpartition(":")[2], 16) for address in fields[1:3])
                    sockets[fields[9]] = f"{local}->{remote} {TCP_STATES.get(int(fields[3], 16), fields[3])}"
        except OSError:
            pass
    return sockets


def describe_processes(pids):
    """pid, name, state and the kernel call it waits in, and its TCP connections, for each of pids."""
    sockets = tcp_sockets()
    lines = []
    for pid in pids:
        try:
            state = stat_fields(pid)[0]
            with open(f"/proc/{pid}/wchan") as wchan:
                waiting = wchan.read() or "-"
            targets = []
            for fd in os.listdir(f"/proc/{pid}/fd"):
                with contextlib.suppress(OSError):  # closed meanwhile
                    targets.append(os.readlink(f"/proc/{pid}/fd/{fd}"))
        except OSError:
            continue
        held = [sockets[target[8:-1]] for target in targets
                if target.startswith("socket:[") and target[8:-1] in sockets]
        lines.append(f"  {pid} {process_name(pid)} {state} {waiting}; {', '.join(held) or 'no TCP'}")
    return lines


def stat_fields(pid):
    """The fields of /proc/PID/stat after the name: state, parent, ..."""
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rpartition(")")[2].split()


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as comm:
            return comm.read().strip()
    except OSError:
        return ""


def cmdline_of(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            return cmdline.read()
    except OSError:
        return b""


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def answers(url):
    try:
        with urllib.request.urlopen(url, timeout=2):
            return True
    except OSError:
        return False


def browser_class(engine):
    return {"chromium": Chromium, "webkitgtk": WebKitGTK, "firefox": Firefox}[engine]
