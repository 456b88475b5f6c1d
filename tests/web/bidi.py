"""A small WebDriver BiDi client: the part of Selenium's WebDriver that the
page's tests and benchmark use, spoken over Firefox's own BiDi websocket.
Debian has no geckodriver, and Firefox needs none for BiDi; keeping the
Selenium calls lets one driver run the same scenarios in every engine.

Python's websockets (Debian 12's 10.4) is asyncio alone: its loop runs in a
thread of its own, and every command waits for its answer with a deadline."""

import asyncio
import base64
import itertools
import json
import threading

import websockets
from selenium.common.exceptions import JavascriptException, TimeoutException, WebDriverException
from selenium.webdriver.common.by import By
from selenium.webdriver.remote.command import Command
from selenium.webdriver.remote.webelement import WebElement

# Selenium's name for an element origin in a classic action; BiDi names it otherwise.
ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf"


class Element(WebElement):
    """An element found by its id, as find_element gives it: a WebElement, as
    ActionChains takes one, whose id is the element's own."""

    @property
    def driver(self):
        return self.parent

    def click(self):
        """A click at the element's middle, scrolled into view, as WebDriver's."""
        self.driver.execute_script("document.getElementById(arguments[0]).scrollIntoView({block: 'nearest'})",
                                   self.id)
        move = {"type": "pointerMove", "x": 0, "y": 0, "origin": self.driver.origin_of(self.id)}
        self.driver.perform([{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                              "actions": [move, {"type": "pointerDown", "button": 0},
                                          {"type": "pointerUp", "button": 0}]}])


class SwitchTo:
    def __init__(self, driver):
        self.driver = driver

    def window(self, handle):
        """As Selenium's: the window shown and given the commands that follow."""
        self.driver.command("browsingContext.activate", {"context": handle})
        self.driver.current_window_handle = handle

    def new_window(self, kind="tab"):
        self.window(self.driver.command("browsingContext.create", {"type": kind})["context"])


class Driver:
    """A BiDi session on the browser listening at url (ws://HOST:PORT)."""

    def __init__(self, url, timeout):
        self.timeout = timeout
        self.script_timeout = timeout
        self.switch_to = SwitchTo(self)
        self.log_entries = []
        self.events = []  # (method, params) of the events subscribed with subscribe()
        self._ids = itertools.count(1)
        self._waiting = {}
        self._loop = asyncio.new_event_loop()
        threading.Thread(target=self._loop.run_forever, daemon=True).start()
        self._socket = self._run(self._connect(url + "/session"))
        self._reader = asyncio.run_coroutine_threadsafe(self._read(), self._loop)
        self.capabilities = self.command("session.new", {"capabilities": {}})["capabilities"]
        self.subscribe("log.entryAdded")
        self.current_window_handle = self.window_handles[0]

    def _run(self, coroutine, timeout=None):
        try:
            return asyncio.run_coroutine_threadsafe(coroutine, self._loop).result(timeout or self.timeout)
        except TimeoutError:  # concurrent.futures' is the builtin from Python 3.11
            raise TimeoutException(f"no answer from the browser in {timeout or self.timeout} s")

    @staticmethod
    async def _connect(url):
        return await websockets.connect(url, max_size=None, ping_interval=None)

    async def _read(self):
        async for message in self._socket:
            message = json.loads(message)
            if "id" in message and message["id"] in self._waiting:
                self._waiting.pop(message["id"]).set_result(message)
            elif message.get("type") == "event":
                if message["method"] == "log.entryAdded":
                    self.log_entries.append(message["params"])
                else:
                    self.events.append((message["method"], message["params"]))
        for answer in self._waiting.values():
            answer.set_exception(WebDriverException("the browser closed its connection"))

    async def _send(self, method, params):
        answer = self._loop.create_future()
        number = next(self._ids)
        self._waiting[number] = answer
        await self._socket.send(json.dumps({"id": number, "method": method, "params": params}))
        return await answer

    def command(self, method, params, timeout=None):
        message = self._run(self._send(method, params), timeout)
        if message.get("type") == "error":
            raise WebDriverException(f"{method}: {message['error']}: {message.get('message')}")
        return message["result"]

    def subscribe(self, *events):
        self.command("session.subscribe", {"events": list(events)})

    # Selenium's WebDriver, as far as the tests use it.

    @property
    def window_handles(self):
        return [context["context"] for context in self.command("browsingContext.getTree", {"maxDepth": 0})["contexts"]]

    @property
    def title(self):
        return self.execute_script("return document.title")

    def get(self, url):
        self.command("browsingContext.navigate", {"context": self.current_window_handle, "url": url,
                                                  "wait": "complete"})

    def set_script_timeout(self, seconds):
        self.script_timeout = seconds

    def set_viewport(self, width, height, device_pixel_ratio=None):
        self.command("browsingContext.setViewport", {"context": self.current_window_handle,
                                                     "viewport": {"width": width, "height": height},
                                                     "devicePixelRatio": device_pixel_ratio})

    def _call(self, declaration, args, await_promise, timeout=None):
        result = self.command("script.callFunction", {
            "functionDeclaration": declaration, "awaitPromise": await_promise,
            "arguments": [local_value(arg) for arg in args], "target": {"context": self.current_window_handle},
            "serializationOptions": {"maxObjectDepth": 20, "maxDomDepth": 0}}, timeout)
        if result["type"] == "exception":
            raise JavascriptException(result["exceptionDetails"]["text"])
        return result["result"]

    def execute_script(self, script, *args):
        return python_value(self._call(f"function() {{\n{script}\n}}", args, False))

    def execute_async_script(self, script, *args):
        """As Selenium's: the script is given a callback as its last argument."""
        declaration = (f"function(...args) {{ return new Promise(done => {{ args.push(done);"
                       f" (function() {{\n{script}\n}}).apply(this, args); }}); }}")
        return python_value(self._call(declaration, args, True, self.script_timeout + self.timeout))

    def find_element(self, by, value):
        if by != By.ID:
            raise WebDriverException(f"finds elements by id alone, not by {by}")
        if not self.execute_script("return !!document.getElementById(arguments[0])", value):
            raise WebDriverException(f"no element #{value}")
        return Element(self, value)

    def origin_of(self, element_id):
        node = self._call("id => document.getElementById(id)", [element_id], False)
        return {"type": "element", "element": {"sharedId": node["sharedId"]}}

    def perform(self, sources):
        self.command("input.performActions", {"context": self.current_window_handle, "actions": sources})

    def execute(self, command, params):
        """The one classic command Selenium's ActionChains sends."""
        if command != Command.W3C_ACTIONS:
            raise WebDriverException(f"no command {command} over BiDi here")
        for source in params["actions"]:
            for action in source["actions"]:
                if isinstance(action.get("origin"), dict) and ELEMENT_KEY in action["origin"]:
                    action["origin"] = self.origin_of(action["origin"][ELEMENT_KEY])
        self.perform(params["actions"])
        return {}

    def save_screenshot(self, path):
        shot = self.command("browsingContext.captureScreenshot", {"context": self.current_window_handle})
        with open(path, "wb") as picture:
            picture.write(base64.b64decode(shot["data"]))
        return True

    def get_log(self, kind):
        """What the pages wrote to the console, as Chromium's "browser" log."""
        entries, self.log_entries[:] = list(self.log_entries), []
        return [{"level": entry["level"], "message": entry.get("text", "")} for entry in entries]

    def quit(self):
        try:
            self.command("browser.close", {}, timeout=5)
        except WebDriverException:
            pass
        finally:
            self._run(self._socket.close(), 5)
            self._loop.call_soon_threadsafe(self._loop.stop)


def local_value(value):
    """A Python value as BiDi hands it to a script."""
    if value is None:
        return {"type": "null"}
    if isinstance(value, bool):
        return {"type": "boolean", "value": value}
    if isinstance(value, (int, float)):
        return {"type": "number", "value": value}
    if isinstance(value, str):
        return {"type": "string", "value": value}
    if isinstance(value, (list, tuple)):
        return {"type": "array", "value": [local_value(each) for each in value]}
    if isinstance(value, dict):
        return {"type": "object", "value": [[key, local_value(each)] for key, each in value.items()]}
    raise WebDriverException(f"cannot hand a script {value!r}")


def python_value(remote):
    """A script's value as Selenium gives it: JSON's kinds, None for what has none."""
    kind, value = remote["type"], remote.get("value")
    if kind in ("string", "boolean"):
        return value
    if kind == "number":
        return {"NaN": float("nan"), "-0": 0, "Infinity": float("inf"), "-Infinity": float("-inf")}.get(value, value)
    if kind in ("array", "set"):
        return [python_value(each) for each in value]
    if kind in ("object", "map"):
        return {key if isinstance(key, str) else python_value(key): python_value(each) for key, each in value}
    return None
