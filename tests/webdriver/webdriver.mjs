// A small W3C WebDriver client over HTTP for WebKitWebDriver, with what the
// window and end-to-end tests need: sessions, scripts, elements, frames,
// script dialogs, window rectangles and screenshots. Node 20, no packages.
import { spawn } from "node:child_process";
import { once } from "node:events";
import { readdirSync, readFileSync } from "node:fs";
import { createServer } from "node:net";

// The key under which WebDriver names an element in a JSON value.
export const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

export class WebDriverError extends Error {
  constructor(method, path, status, value) {
    super(`${method} ${path} -> ${status}: ${value?.error ?? ""} ${value?.message ?? JSON.stringify(value)}`);
    this.status = status;
    this.error = value?.error;
  }
}

export async function freePort() {
  const server = createServer();
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  const { port } = server.address();
  server.close();
  await once(server, "close");
  return port;
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Every process below pid (the driven program and its web processes).
export function descendants(pid) {
  const parents = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      parents.set(Number(name), ppid);
    } catch {
      // gone meanwhile
    }
  }
  const out = [];
  const walk = (p) => {
    for (const [child, parent] of parents) {
      if (parent === p) {
        out.push(child);
        walk(child);
      }
    }
  };
  walk(pid);
  return out;
}

export function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// Polls fn until it returns a truthy value (returned) or the time runs out.
export async function waitFor(fn, { timeoutMs = 30000, intervalMs = 50, what = "condition" } = {}) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ""}`);
    await sleep(intervalMs);
  }
}

// WebKitWebDriver on a free port. Its log (and the driven program's
// standard error) is kept in `log`.
export class Driver {
  static async start({ binary = "WebKitWebDriver", env = process.env } = {}) {
    const port = await freePort();
    const child = spawn(binary, [`--port=${port}`], { env, stdio: ["ignore", "pipe", "pipe"] });
    const driver = new Driver(child, `http://127.0.0.1:${port}`);
    await waitFor(async () => (await driver.request("GET", "/status")).ready, {
      timeoutMs: 20000,
      what: "WebKitWebDriver to start",
    });
    return driver;
  }

  constructor(child, base) {
    this.child = child;
    this.base = base;
    this.log = "";
    const keep = (chunk) => {
      this.log += chunk.toString();
    };
    child.stdout.on("data", keep);
    child.stderr.on("data", keep);
    this.exited = once(child, "exit");
  }

  // Resolves when a line containing text has been logged.
  waitForLog(text, timeoutMs = 20000) {
    return waitFor(() => this.log.includes(text), { timeoutMs, what: `log line "${text}"` });
  }

  async request(method, path, body, timeoutMs = 120000) {
    const res = await fetch(this.base + path, {
      method,
      headers: body === undefined ? {} : { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
    const text = await res.text();
    const json = text ? JSON.parse(text) : {};
    if (!res.ok) throw new WebDriverError(method, path, res.status, json.value);
    return json.value;
  }

  async newSession(binary, args = []) {
    const value = await this.request("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args } } },
    });
    return new Session(this, value.sessionId);
  }

  // Ends the driver and whatever it started that is still running, so that
  // no process outlives the test (and holds its output pipes open).
  async stop() {
    const below = this.child.exitCode === null ? descendants(this.child.pid) : [];
    if (this.child.exitCode === null) {
      this.child.kill("SIGTERM");
      await Promise.race([this.exited, sleep(5000)]);
      if (this.child.exitCode === null) this.child.kill("SIGKILL");
    }
    const end = Date.now() + 5000;
    while (below.some(alive) && Date.now() < end) await sleep(50);
    const left = below.filter(alive);
    if (left.length) {
      process.stderr.write(`webdriver: ${left.length} process(es) still running after the session ended; killing them\n`);
      for (const pid of left) {
        try {
          process.kill(pid, "SIGKILL");
        } catch {
          // gone meanwhile
        }
      }
    }
    this.child.stdout.destroy();
    this.child.stderr.destroy();
  }
}

export class Session {
  constructor(driver, id) {
    this.driver = driver;
    this.id = id;
  }
  request(method, path, body) {
    return this.driver.request(method, `/session/${this.id}${path}`, body);
  }
  // Runs a function body in the page; arguments as `arguments[i]`.
  execute(script, args = []) {
    return this.request("POST", "/execute/sync", { script, args });
  }
  // The body's last argument is the callback that finishes it.
  executeAsync(script, args = []) {
    return this.request("POST", "/execute/async", { script, args });
  }
  // Awaits the promise that an async function body returns.
  evaluate(asyncBody, args = []) {
    return this.executeAsync(
      `const done = arguments[arguments.length - 1];
       (async (...args) => { ${asyncBody} })(...Array.from(arguments).slice(0, -1))
         .then((value) => done({ ok: true, value }), (e) => done({ ok: false, error: String(e && e.message !== undefined ? e.message : e) }));`,
      args,
    ).then((r) => {
      if (!r.ok) throw new Error(`page script failed: ${r.error}`);
      return r.value;
    });
  }
  setTimeouts(t) {
    return this.request("POST", "/timeouts", t);
  }
  async find(css) {
    const v = await this.request("POST", "/element", { using: "css selector", value: css });
    return v[ELEMENT];
  }
  async findAll(css) {
    const v = await this.request("POST", "/elements", { using: "css selector", value: css });
    return v.map((e) => e[ELEMENT]);
  }
  click(element) {
    return this.request("POST", `/element/${element}/click`, {});
  }
  type(element, text) {
    return this.request("POST", `/element/${element}/value`, { text });
  }
  text(element) {
    return this.request("GET", `/element/${element}/text`);
  }
  switchToFrame(id) {
    return this.request("POST", "/frame", { id });
  }
  switchToParent() {
    return this.request("POST", "/frame/parent", {});
  }
  alertText() {
    return this.request("GET", "/alert/text");
  }
  acceptAlert() {
    return this.request("POST", "/alert/accept", {});
  }
  dismissAlert() {
    return this.request("POST", "/alert/dismiss", {});
  }
  windowRect() {
    return this.request("GET", "/window/rect");
  }
  setWindowRect(rect) {
    return this.request("POST", "/window/rect", rect);
  }
  windowHandles() {
    return this.request("GET", "/window/handles");
  }
  url() {
    return this.request("GET", "/url");
  }
  // A PNG of the window, as bytes; a request that takes longer than
  // timeoutMs is given up.
  async screenshot(timeoutMs = 120000) {
    return Buffer.from(await this.driver.request("GET", `/session/${this.id}/screenshot`, undefined, timeoutMs), "base64");
  }
  async close() {
    await this.driver.request("DELETE", `/session/${this.id}`);
  }
}
