import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { after, before, beforeEach, describe, it } from "node:test";
import { generateSnapshot } from "../../bench/snapshot.mjs";
import { launchBrowser, serveDist } from "./harness.mjs";

const screenshotDir = resolve(process.env.SCREENSHOT_DIR || join(import.meta.dirname, "../../test-results/screenshots"));
const wait = { timeout: 20_000 };

let server;
let browser;
let page;
let offOrigin;
let pageErrors;

before(async () => {
  server = await serveDist();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

beforeEach(async () => {
  offOrigin = [];
  pageErrors = [];
  page = await browser.context.newPage();
  page.on("pageerror", (error) => pageErrors.push(error.message));
  // Anything not served from the page's own origin is refused and recorded.
  await page.route("**/*", (route) => {
    const url = route.request().url();
    if (url.startsWith(`${server.origin}/`) || url.startsWith("data:") || url.startsWith("blob:")) {
      return route.continue();
    }
    offOrigin.push(url);
    return route.abort();
  });
  server.requests.length = 0;
});

async function openPage(query = "") {
  await page.goto(`${server.origin}/${query}`);
  await page.locator(".nav-tabs").waitFor(wait);
  await page.locator(".layout-main").getByText("Loading local database...").waitFor({ state: "detached", ...wait });
}

const chartRequests = () => server.requests.filter((path) => /^\/assets\/components-[\w-]+\.js$/.test(path));

describe("the page in browser preview", () => {
  it("reaches every tab", async () => {
    await openPage();
    for (const label of ["Live", "Archive", "Stats", "Adjust", "Import", "Live"]) {
      await page.locator(".nav-tab", { hasText: label }).click();
      await page.locator(".nav-tab.active", { hasText: label }).waitFor(wait);
    }
    assert.equal(await page.locator(".nav-tab").count(), 5);
    assert.deepEqual(pageErrors, []);
    assert.deepEqual(offOrigin, []);
    await page.close();
  });

  it("opens the view named in the address", async () => {
    await openPage("?view=import");
    await page.locator(".nav-tab.active", { hasText: "Import" }).waitFor(wait);
    await openPage("?view=settings");
    await page.locator(".nav-tab.active", { hasText: "Live" }).waitFor(wait);
    await page.close();
  });

  it("cycles through the three themes and keeps the choice", async () => {
    mkdirSync(screenshotDir, { recursive: true });
    await openPage();
    const root = page.locator("html");
    for (const theme of ["light", "dark", "vaporwave"]) {
      if (theme !== "light") {
        await page.locator(".theme-cycle-button").click();
      }
      await page.waitForFunction((t) => document.documentElement.dataset.theme === t, theme, wait);
      // Let the 180 ms animation end before the picture and the next click.
      await page.waitForFunction(() => document.body.querySelectorAll(":scope > svg").length === 0, null, wait);
      assert.equal(await page.evaluate(() => localStorage.getItem("theme-mode")), theme);
      await page.screenshot({ path: join(screenshotDir, `theme-${theme}.png`) });
    }
    const background = await root.evaluate(() => getComputedStyle(document.body).backgroundColor);
    await page.reload();
    await page.waitForFunction(() => document.documentElement.dataset.theme === "vaporwave", null, wait);
    assert.equal(await root.evaluate(() => getComputedStyle(document.body).backgroundColor), background);
    await page.locator(".theme-cycle-button").click();
    await page.waitForFunction(() => document.documentElement.dataset.theme === "light", null, wait);
    assert.deepEqual(offOrigin, []);
    await page.close();
  });

  it("loads the chart script on the first chart only, once", async () => {
    await openPage();
    assert.deepEqual(chartRequests(), []);
    await page.locator(".nav-tab", { hasText: "Archive" }).click();
    await page.locator(".archive-view").waitFor(wait);
    await page.waitForFunction(() => !document.querySelector('[aria-busy="true"]'), null, wait);
    assert.equal(chartRequests().length, 1);
    await page.locator(".nav-tab", { hasText: "Live" }).click();
    await page.locator(".nav-tab", { hasText: "Archive" }).click();
    await page.locator(".archive-view").waitFor(wait);
    assert.equal(chartRequests().length, 1);
    // The React chunk was preloaded by the page: neither linked nor asked for again.
    assert.equal(server.requests.filter((path) => path.startsWith("/assets/react-")).length, 1);
    assert.equal(await page.locator('head link[rel="modulepreload"]').count(), 1);
    assert.deepEqual(pageErrors, []);
    assert.deepEqual(offOrigin, []);
    await page.close();
  });
});

// A stand-in for the desktop host's bridge: answers from the preview-like
// snapshot the test hands it and records every command.
const fakeBridge = (snapshot) => `(() => {
  const snapshot = ${JSON.stringify(snapshot)};
  window.__calls = [];
  let next = 1;
  window.__CHIPLORE_BRIDGE__ = {
    invoke(command, args) {
      window.__calls.push({ command, args });
      if (command === "get_dashboard") return Promise.resolve(snapshot);
      if (command === "plugin:event|listen") return Promise.resolve(next++);
      if (command === "get_import_progress") return Promise.reject("not in this test");
      return Promise.resolve(null);
    },
    registerCallback() { return next++; },
    unregisterListener() {},
  };
})();`;

describe("the page in the desktop window", () => {
  it("shows the error screen once when the chart script cannot load", async () => {
    await page.addInitScript(fakeBridge(generateSnapshot({ entries: 40 })));
    await page.route(/\/assets\/components-[\w-]+\.js$/, (route) => route.abort());
    await openPage("?view=archive");
    await page.getByText("Unexpected App Error").waitFor(wait);
    const message = await page.locator("pre.diagnostics-preview").textContent();
    assert.match(message, /dynamically imported module|Importing a module script failed/i);
    const reports = await page.evaluate(() => window.__calls.filter((c) => c.command === "log_client_error"));
    assert.equal(reports.length, 1);
    assert.equal(reports[0].args.source, "react-error-boundary");
    assert.equal(reports[0].args.message, message);
    await page.close();
  });
});
