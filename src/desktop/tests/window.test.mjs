// The real program in its window, driven through WebKitWebDriver: the page
// and its bridge, the window's size, the policy, the ACL, the app scheme's
// answers, navigation and frames, dialogs, downloads and the clipboard.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { launchChiplore } from "../../../tests/webdriver/chiplore.mjs";
import { waitFor } from "../../../tests/webdriver/webdriver.mjs";

const scratch = mkdtempSync(join(tmpdir(), "chiplore-window-"));
const dialogPath = join(scratch, "chosen.csv");
let app;

before(async () => {
  app = await launchChiplore({ dialogPath });
});

after(async () => {
  if (app) {
    await app.screenshot("window-at-end").catch(() => {});
    await app.stop();
  }
  rmSync(scratch, { recursive: true, force: true });
});

// Listens to an event in the page; the received payloads collect in window.__got[event].
async function listen(event) {
  return app.session.evaluate(
    `const b = window.__CHIPLORE_BRIDGE__;
     (window.__got ??= {})[args[0]] = [];
     const cb = b.registerCallback((e) => window.__got[args[0]].push(e), false);
     return await b.invoke("plugin:event|listen", { event: args[0], target: { kind: "Any" }, handler: cb });`,
    [event],
  );
}

describe("the page", () => {
  it("loads from the app scheme with only the bridge added", async () => {
    const r = await app.session.execute(`
      const b = window.__CHIPLORE_BRIDGE__;
      return { url: location.href, title: document.title, secure: window.isSecureContext,
               keys: Object.keys(b), frozen: Object.isFrozen(b), storage: (localStorage.setItem("k", "v"), localStorage.getItem("k")) };`);
    assert.equal(r.url, "chiplore://app/index.html");
    assert.equal(r.title, "Chiplore");
    assert.equal(r.secure, true);
    assert.deepEqual(r.keys, ["invoke", "registerCallback", "unregisterListener"]);
    assert.equal(r.frozen, true);
    assert.equal(r.storage, "v");
    // The page's script runs and renders into its root.
    await waitFor(() => app.session.execute("return document.getElementById('root').children.length > 0"), { what: "the page to render" });
    const shot = await app.screenshot("window-loaded");
    assert.ok(readFileSync(shot).subarray(1, 4).toString() === "PNG");
  });

  it("opens at 1320 x 860 and cannot be made smaller than 980 x 700", async () => {
    const size = () => app.session.execute("return [window.innerWidth, window.innerHeight]");
    assert.deepEqual(await size(), [1320, 860]);
    await app.session.setWindowRect({ width: 900, height: 600 });
    const small = await waitFor(async () => {
      const s = await size();
      return s[0] !== 1320 ? s : null;
    }, { what: "the window to resize" });
    assert.deepEqual(small, [980, 700]);
    await app.session.setWindowRect({ width: 1320, height: 860 });
    await waitFor(async () => (await size())[0] === 1320, { what: "the window to grow back" });
  });
});

describe("the bridge", () => {
  it("answers a command and delivers events in the order they were sent", async () => {
    const id = await listen("test-ping");
    assert.equal(typeof id, "number");
    const order = await app.session.evaluate(`
      const b = window.__CHIPLORE_BRIDGE__;
      const seen = [];
      const cb = b.registerCallback((e) => seen.push("event " + e.payload.n), false);
      await b.invoke("plugin:event|listen", { event: "order", target: { kind: "Any" }, handler: cb });
      const sent = [];
      for (let n = 0; n < 200; n++) sent.push(b.invoke("plugin:event|emit", { event: "order", payload: { n } }).then(() => seen.push("reply " + n)));
      await Promise.all(sent);
      return seen;`);
    const expected = [];
    for (let n = 0; n < 200; n++) expected.push(`event ${n}`, `reply ${n}`);
    assert.deepEqual(order, expected);
    // An application command makes the round trip to the shell, and the
    // event a command sends arrives before its answer.
    const progress = await app.invoke("get_import_progress");
    assert.equal(progress.running, false);
    const cleared = await app.session.evaluate(`
      const b = window.__CHIPLORE_BRIDGE__;
      const seen = [];
      const cb = b.registerCallback((e) => seen.push("event " + e.event + " " + JSON.stringify(e.payload)), false);
      await b.invoke("plugin:event|listen", { event: "data-updated", target: { kind: "Any" }, handler: cb });
      await b.invoke("clear_data", {});
      seen.push("answer");
      return seen;`);
    assert.equal(cleared.at(-1), "answer");
    assert.ok(cleared.slice(0, -1).some((s) => s.startsWith("event data-updated ")), JSON.stringify(cleared));
    const unknown = await app.session.evaluate(`
      try { await window.__CHIPLORE_BRIDGE__.invoke("GET_DASHBOARD"); return "resolved"; } catch (e) { return e; }`);
    assert.equal(unknown, "Command GET_DASHBOARD not found");
  });

  it("stops delivering after unlisten", async () => {
    const got = await app.session.evaluate(`
      const b = window.__CHIPLORE_BRIDGE__;
      const seen = [];
      const cb = b.registerCallback((e) => seen.push(e.payload), false);
      const eventId = await b.invoke("plugin:event|listen", { event: "gone", target: { kind: "Any" }, handler: cb });
      await b.invoke("plugin:event|emit", { event: "gone", payload: 1 });
      b.unregisterListener("gone", eventId);
      await b.invoke("plugin:event|unlisten", { event: "gone", eventId });
      await b.invoke("plugin:event|emit", { event: "gone", payload: 2 });
      return seen;`);
    assert.deepEqual(got, [1]);
  });

  it("refuses host commands outside the ACL", async () => {
    for (const command of ["plugin:window|set_size", "plugin:dialog|confirm", "plugin:shell|open"]) {
      const r = await app.session.evaluate(
        "try { await window.__CHIPLORE_BRIDGE__.invoke(args[0], {}); return 'resolved'; } catch (e) { return e; }",
        [command],
      );
      assert.equal(r, `Command ${command} not allowed by ACL`);
    }
  });

  it("ignores messages from another frame", async () => {
    await listen("from-frame");
    await app.session.execute(`
      const f = document.createElement("iframe");
      f.id = "child";
      document.body.append(f);`);
    await app.session.switchToFrame(0);
    const inFrame = await app.session.execute(`
      const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.chiplore;
      if (h) h.postMessage(JSON.stringify({ id: 1, t: "guess", k: "invoke", cmd: "plugin:event|emit" }) + "\\n" +
                           JSON.stringify({ event: "from-frame", payload: "x" }));
      return { bridge: typeof window.__CHIPLORE_BRIDGE__, posted: !!h };`);
    await app.session.switchToParent();
    assert.equal(inFrame.bridge, "undefined");
    if (inFrame.posted) await app.driver.waitForLog("ignored a bridge message from another frame");
    // The page's own bridge still works, and nothing came from the frame.
    await app.invoke("plugin:event|emit", { event: "from-frame", payload: "top" });
    const got = await app.session.execute("document.getElementById('child').remove(); return window.__got['from-frame'].map((e) => e.payload)");
    assert.deepEqual(got, ["top"]);
  });
});

describe("the policy and the app scheme", () => {
  it("blocks an inline script and an http: image, allows a data: image", async () => {
    const r = await app.session.evaluate(`
      const violations = [];
      document.addEventListener("securitypolicyviolation", (e) => violations.push(e.effectiveDirective));
      const s = document.createElement("script");
      s.textContent = "window.__inlineRan = true;";
      document.head.append(s);
      const load = (src) => new Promise((resolve) => {
        const img = new Image();
        img.onload = () => resolve("loaded");
        img.onerror = () => resolve("blocked");
        img.src = src;
      });
      const http = await load("http://example.invalid/blocked.png");
      const data = await load("data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");
      let evalRan = false;
      try { eval("evalRan = true"); } catch {}
      for (let i = 0; i < 50 && violations.length < 3; i++) await new Promise((r) => setTimeout(r, 20));
      return { inline: window.__inlineRan === true, http, data, evalRan, violations };`);
    assert.equal(r.inline, false);
    assert.equal(r.http, "blocked");
    assert.equal(r.data, "loaded");
    assert.equal(r.evalRan, false);
    assert.ok(r.violations.includes("script-src") || r.violations.includes("script-src-elem"), JSON.stringify(r.violations));
    assert.ok(r.violations.includes("img-src"), JSON.stringify(r.violations));
  });

  it("answers the table's files with the policy and 404 for anything else", async () => {
    const r = await app.session.evaluate(`
      const get = async (p) => { const res = await fetch(p); return { status: res.status, type: res.headers.get("content-type"),
        csp: res.headers.get("content-security-policy"), size: (await res.text()).length }; };
      return { index: await get("/index.html"), missing: await get("/assets/nope.js"), up: await get("/assets/%2e%2e/%2e%2e/etc/passwd"),
               root: await get("/") };`);
    assert.equal(r.index.status, 200);
    assert.equal(r.index.type, "text/html; charset=utf-8");
    assert.match(r.index.csp, /^default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self' data:; connect-src 'self'$/);
    for (const k of ["missing", "up", "root"]) {
      assert.equal(r[k].status, 404, k);
      assert.equal(r[k].csp, r.index.csp, k);
    }
  });

  it("refuses to navigate away or open windows", async () => {
    await app.session.execute("setTimeout(() => { location.href = 'http://example.invalid/away'; }, 0);");
    await app.driver.waitForLog("refused to open http://example.invalid/away");
    const opened = await app.session.execute("return window.open('http://example.invalid/popup') === null");
    assert.equal(opened, true);
    assert.equal((await app.session.windowHandles()).length, 1);
    assert.equal(await app.session.execute("return location.href"), "chiplore://app/index.html");
    assert.equal(typeof (await app.invoke("plugin:event|listen", { event: "still", target: { kind: "Any" }, handler: 1 })), "number");
  });
});

describe("dialogs, downloads and the clipboard", () => {
  it("answers open and save through the test seam", async () => {
    assert.equal(await app.invoke("plugin:dialog|save", { options: { defaultPath: "chiplore-export.sqlite3" } }), dialogPath);
    assert.equal(await app.invoke("plugin:dialog|open", { options: { directory: true, multiple: false } }), dialogPath);
  });

  it("replaces alert with the message box and lets WebDriver answer confirm", async () => {
    await app.session.execute("window.alert('Backup created.')");
    await app.driver.waitForLog("chiplore: message: Backup created.");
    await app.session.execute("setTimeout(() => { window.__confirmed = confirm('Discard unsaved edits?'); }, 0)");
    assert.equal(await waitFor(() => app.session.alertText(), { what: "the confirm box" }), "Discard unsaved edits?");
    await app.session.acceptAlert();
    assert.equal(await waitFor(() => app.session.execute("return window.__confirmed !== undefined && String(window.__confirmed)")), "true");
  });

  it("saves a chart's CSV download where the save dialog says", async () => {
    await app.session.execute(`
      const blob = new Blob(["\\"Label\\",\\"Value\\"\\r\\n\\"a\\",1\\r\\n"], { type: "text/csv;charset=utf-8" });
      const a = document.createElement("a");
      a.href = URL.createObjectURL(blob);
      a.download = "session-cash-flow-chart.csv";
      a.style.display = "none";
      document.body.append(a);
      a.click();
      a.remove();`);
    const text = await waitFor(() => existsSync(dialogPath) && readFileSync(dialogPath, "utf8"), { what: "the downloaded file" });
    assert.equal(text, '"Label","Value"\r\n"a",1\r\n');
  });

  it("lets the page copy text", async () => {
    const r = await app.session.evaluate(`
      const ta = document.createElement("textarea");
      ta.value = "Chiplore Diagnostics";
      document.body.append(ta);
      ta.select();
      const copied = document.execCommand("copy");
      ta.remove();
      await navigator.clipboard.writeText("Chiplore Diagnostics (redacted)");
      return { copied, back: await navigator.clipboard.readText() };`);
    assert.deepEqual(r, { copied: true, back: "Chiplore Diagnostics (redacted)" });
  });
});

describe("a reload", () => {
  it("starts a fresh bridge whose commands work", async () => {
    await app.session.execute("location.reload()");
    await waitFor(() => app.session.execute("return document.readyState === 'complete' && typeof window.__CHIPLORE_BRIDGE__ === 'object' && window.__got === undefined"), { what: "the reloaded page" });
    assert.equal(typeof (await app.invoke("plugin:event|listen", { event: "again", target: { kind: "Any" }, handler: 1 })), "number");
  });

  it("gets the new page's first dashboard, which its bridge asked for as it loaded and handed over once", async () => {
    // The answer to the old page's request must not stand in for it, nor be lost with the old page.
    await waitFor(
      () => app.session.execute(`
        const main = document.querySelector(".layout-main");
        return main !== null && main.children.length > 0 && !document.body.textContent.includes("Loading local database...");`),
      { what: "the reloaded page's first dashboard" },
    );
    const r = await app.session.execute(`
      const b = window.__CHIPLORE_BRIDGE__;
      return { taken: b.takePrefetched("get_dashboard") === undefined, keys: Object.keys(b) };`);
    assert.deepEqual(r, { taken: true, keys: ["invoke", "registerCallback", "unregisterListener"] });
  });
});

describe("a slow setup, and a large answer", () => {
  // A text of about 90 KB with escapes and characters of every UTF-8 length:
  // more than the host sends as script, so it travels through the web process.
  const large = Array.from({ length: 2600 }, (_, i) => `${i} caf\u00e9 \u20ac "q" \\ \n\u2028 \u{1F0A1};`).join("");
  let slow;

  before(async () => {
    slow = await launchChiplore({ dialogPath: large, env: { CHIPLORE_TEST_SETUP_DELAY_MS: "8000" } });
  });
  after(async () => {
    if (slow) await slow.stop();
  });

  it("serves the page meanwhile and answers the commands sent before it, in order", async () => {
    const db = join(slow.dataHome, "com.chiplore.app", "chiplore.sqlite3");
    // The page is there, and setup has not opened the database yet.
    assert.equal(existsSync(db), false, "setup had already opened the database");
    await slow.session.execute(`
      const b = window.__CHIPLORE_BRIDGE__;
      window.__order = [];
      for (const [cmd, a] of [["get_import_progress", {}], ["plugin:event|emit", { event: "early" }], ["get_config", {}], ["no_such_command", {}]]) {
        b.invoke(cmd, a).then(() => window.__order.push(cmd), () => window.__order.push(cmd + " refused"));
      }
      return true;`);
    const order = await waitFor(
      () => slow.session.execute("return window.__order.length === 4 ? window.__order : null"),
      { timeoutMs: 60000, what: "the answers of the commands sent during setup" },
    );
    assert.deepEqual(order, ["get_import_progress", "plugin:event|emit", "get_config", "no_such_command refused"]);
    assert.equal(existsSync(db), true);
  });

  it("carries a large answer to the page unchanged", async () => {
    assert.ok(Buffer.byteLength(JSON.stringify(large)) > 64 * 1024);
    assert.equal(await slow.invoke("plugin:dialog|open", {}), large);
  });

  it("keeps large answers and the events between them in order", async () => {
    // Large answers are written into their files beside the main loop; what
    // is sent meanwhile waits for them.
    const seen = await slow.session.evaluate(`
      const b = window.__CHIPLORE_BRIDGE__;
      const seen = [];
      const cb = b.registerCallback((e) => seen.push("event " + e.payload), false);
      await b.invoke("plugin:event|listen", { event: "between", target: { kind: "Any" }, handler: cb });
      const sent = [];
      for (let n = 0; n < 5; n++) {
        sent.push(b.invoke("plugin:dialog|open", {}).then((text) => seen.push("large " + n + " " + (text === ${JSON.stringify(large)}))));
        sent.push(b.invoke("plugin:event|emit", { event: "between", payload: n }).then(() => seen.push("reply " + n)));
      }
      await Promise.all(sent);
      return seen;`);
    const of = (kind) => seen.filter((s) => s.startsWith(kind));
    assert.deepEqual(of("large"), [0, 1, 2, 3, 4].map((n) => `large ${n} true`));
    assert.deepEqual(of("event"), [0, 1, 2, 3, 4].map((n) => `event ${n}`));
    for (let n = 0; n < 5; n++) assert.ok(seen.indexOf(`event ${n}`) < seen.indexOf(`reply ${n}`), seen.join(", "));
  });
});

// Runs the program on a data home with message boxes that only print, until
// it ends by itself (killed after `timeoutMs`); its exit code and standard error.
async function runToEnd(dataHome, timeoutMs) {
  const child = spawn(process.env.CHIPLORE_BIN, [], {
    env: { ...process.env, XDG_DATA_HOME: dataHome, CHIPLORE_TEST_DIALOG_PATH: "" },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const timer = setTimeout(() => child.kill("SIGKILL"), timeoutMs);
  const [code] = await once(child, "exit");
  clearTimeout(timer);
  return { code, stderr };
}

describe("a second start on the same data folder", () => {
  it("says that Chiplore is already running and leaves the first one's database alone", async () => {
    const data = join(app.dataHome, "com.chiplore.app");
    // The first program has finished its start: its database is in place.
    await app.invoke("get_import_progress");
    const snapshot = () =>
      readdirSync(data)
        .filter((name) => name.startsWith("chiplore.sqlite3"))
        .map((name) => {
          const s = statSync(join(data, name));
          return `${name} ${s.size} ${s.mtimeMs}`;
        })
        .sort();
    const before = snapshot();
    const { code, stderr } = await runToEnd(app.dataHome, 30000);
    assert.equal(code, 1, stderr);
    assert.match(stderr, /^chiplore: Chiplore is already running \(data folder: .*com\.chiplore\.app\)\n$/);
    assert.deepEqual(snapshot(), before);
    // The first one goes on answering.
    assert.equal((await app.invoke("get_import_progress")).running, false);
  });
});

describe("a lock file that cannot be opened", () => {
  it("stops the start with the file and the system's reason, before the database is touched", async () => {
    const cases = [
      ["a folder", (lock) => mkdirSync(lock), "Is a directory"],
      ["a dangling link", (lock) => symlinkSync(join(scratch, "nowhere", "chiplore.lock"), lock), "Too many levels of symbolic links"],
    ];
    for (const [what, plant, reason] of cases) {
      const home = mkdtempSync(join(scratch, "lock-"));
      const data = join(home, "com.chiplore.app");
      mkdirSync(data);
      plant(join(data, "chiplore.lock"));
      const { code, stderr } = await runToEnd(home, 30000);
      assert.equal(code, 1, `${what}: ${stderr}`);
      assert.equal(stderr, `chiplore: Chiplore cannot start: cannot open ${join(data, "chiplore.lock")}: ${reason}\n`, what);
      assert.deepEqual(readdirSync(data), ["chiplore.lock"], what);
    }
    assert.equal(existsSync(join(scratch, "nowhere")), false);
  });
});

describe("a failed setup", () => {
  it("reports the step's text and ends the program with an error", async () => {
    // A data home that is a file: the data folder cannot be created.
    const blocker = join(scratch, "not-a-folder");
    writeFileSync(blocker, "");
    const { code, stderr } = await runToEnd(blocker, 60000);
    assert.notEqual(code, 0);
    assert.match(stderr, /Failed to setup app: error encountered during setup hook: /);
  });

  it("writes the crash report before the message box is shown, nothing to standard error, and ends at the first SIGTERM", async () => {
    // A folder where the database file should be: the crash log is in place by then.
    const home = join(scratch, "unopenable");
    const data = join(home, "com.chiplore.app");
    mkdirSync(join(data, "chiplore.sqlite3"), { recursive: true });
    mkdirSync(join(data, "backups"));
    // A real backup, and a newer empty file under a backup's name, which is none.
    const { path: made } = await app.invoke("create_database_backup");
    copyFileSync(made, join(data, "backups", "chiplore-manual-20260101-000000.sqlite3"));
    writeFileSync(join(data, "backups", "chiplore-manual-20260102-000000.sqlite3"), "");
    const crashLog = join(data, "chiplore-crash.log");
    // The real message box, which nobody closes.
    const { CHIPLORE_TEST_DIALOG_PATH: _unused, ...env } = process.env;
    const child = spawn(process.env.CHIPLORE_BIN, [], { env: { ...env, XDG_DATA_HOME: home }, stdio: ["ignore", "ignore", "pipe"] });
    let stderr = "";
    child.stderr.on("data", (d) => (stderr += d));
    const exited = once(child, "exit");
    try {
      const report = await waitFor(() => (existsSync(crashLog) ? readFileSync(crashLog, "utf8") : null), {
        timeoutMs: 60000,
        what: "the crash report while the message box is open",
      });
      assert.equal(child.exitCode, null, "the program ended before its box could be killed");
      assert.match(report, /message: Failed to setup app: error encountered during setup hook: .*\(database file: .*chiplore\.sqlite3; newest backup: .*chiplore-manual-20260101-000000\.sqlite3\)/);
      // The box is on screen; one SIGTERM ends the program.
      await new Promise((resolve) => setTimeout(resolve, 1000));
      child.kill("SIGTERM");
      const ended = await Promise.race([exited, new Promise((resolve) => setTimeout(() => resolve(null), 5000))]);
      assert.deepEqual(ended, [null, "SIGTERM"], "the box stayed after one SIGTERM");
    } finally {
      child.kill("SIGKILL");
      await exited;
    }
    assert.doesNotMatch(stderr, /setup/);
  });
});
