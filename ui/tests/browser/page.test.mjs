import assert from "node:assert/strict";
import { mkdirSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, it } from "node:test";
import { generateSnapshot } from "../../bench/snapshot.mjs";
import { distDir, screenshotDir, useServedPage } from "./harness.mjs";

const wait = { timeout: 60_000 };

let page;
let offOrigin;
let pageErrors;

const served = useServedPage();

beforeEach(async () => {
  offOrigin = [];
  pageErrors = [];
  page = await served.browser.context.newPage();
  page.on("pageerror", (error) => pageErrors.push(error.message));
  // Anything the host's policy would refuse is a failure of the page.
  await page.addInitScript(() => {
    window.__policyViolations = [];
    document.addEventListener("securitypolicyviolation", (event) =>
      window.__policyViolations.push(`${event.violatedDirective} ${event.blockedURI}`),
    );
  });
  // Anything not served from the page's own origin is refused and recorded.
  await page.route("**/*", (route) => {
    const url = route.request().url();
    if (url.startsWith(`${served.server.origin}/`) || url.startsWith("data:") || url.startsWith("blob:")) {
      return route.continue();
    }
    offOrigin.push(url);
    return route.abort();
  });
  served.server.requests.length = 0;
});

afterEach(async () => {
  const violations = page.isClosed() ? [] : await page.evaluate(() => window.__policyViolations ?? []);
  await page?.close();
  assert.deepEqual(violations, [], "the page broke the content security policy");
});

async function openPage(query = "") {
  await page.goto(`${served.server.origin}/${query}`);
  await page.locator(".nav-tabs").waitFor(wait);
  await page.locator(".layout-main").getByText("Loading local database...").waitFor({ state: "detached", ...wait });
}

const chartRequests = () => served.server.requests.filter((path) => /^\/assets\/components-[\w-]+\.js$/.test(path));

describe("the built page", () => {
  it("is exactly the five embedded files, named by index.html", () => {
    const assets = readdirSync(join(distDir, "assets")).sort();
    assert.deepEqual(readdirSync(distDir).sort(), ["assets", "index.html"]);
    assert.equal(assets.length, 4);
    // By pattern, not by sorted position: the hashes decide how the names sort.
    const one = (pattern) => {
      const found = assets.filter((name) => pattern.test(name));
      assert.equal(found.length, 1, `one file like ${pattern} in ${assets}`);
      return found[0];
    };
    const components = one(/^components-[\w-]+\.js$/);
    const css = one(/^index-[\w-]+\.css$/);
    const index = one(/^index-[\w-]+\.js$/);
    const react = one(/^react-[\w-]+\.js$/);
    const html = readFileSync(join(distDir, "index.html"), "utf8");
    assert.match(html, /^<!doctype html>\s*<html lang="en">/i);
    assert.match(html, /<meta charset="UTF-8" \/>/);
    assert.match(html, /<meta name="viewport" content="width=device-width, initial-scale=1.0" \/>/);
    assert.match(html, /<title>Chiplore<\/title>/);
    assert.ok(html.includes(`<script type="module" crossorigin src="/assets/${index}"></script>`));
    assert.ok(html.includes(`<link rel="modulepreload" crossorigin href="/assets/${react}">`));
    assert.ok(html.includes(`<link rel="stylesheet" crossorigin href="/assets/${css}">`));
    assert.match(html, /<body>\s*<div id="root"><\/div>\s*<\/body>/);
    assert.ok(!html.includes(components), "the chart script is not loaded up front");
  });
});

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
  });

  it("opens the view named in the address", async () => {
    await openPage("?view=import");
    await page.locator(".nav-tab.active", { hasText: "Import" }).waitFor(wait);
    await openPage("?view=settings");
    await page.locator(".nav-tab.active", { hasText: "Live" }).waitFor(wait);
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
    // Colours are compared once the sheet's transitions have ended, not midway.
    const settled = () => page.addStyleTag({ content: "*, *::before, *::after { transition: none !important; }" });
    await settled();
    const background = await root.evaluate(() => getComputedStyle(document.body).backgroundColor);
    await page.reload();
    await page.waitForFunction(() => document.documentElement.dataset.theme === "vaporwave", null, wait);
    await settled();
    assert.equal(await root.evaluate(() => getComputedStyle(document.body).backgroundColor), background);
    await page.locator(".theme-cycle-button").click();
    await page.waitForFunction(() => document.documentElement.dataset.theme === "light", null, wait);
    assert.deepEqual(offOrigin, []);
  });

  it("loads the chart script on the first chart only, once", async () => {
    // The Import view shows no chart; the Live view does.
    await openPage("?view=import");
    await page.locator(".nav-tab.active", { hasText: "Import" }).waitFor(wait);
    assert.deepEqual(chartRequests(), []);
    await page.locator(".nav-tab", { hasText: "Live" }).click();
    await page.locator(".nav-tab.active", { hasText: "Live" }).waitFor(wait);
    await page.waitForFunction(() => !document.querySelector('[aria-busy="true"]'), null, wait);
    assert.equal(chartRequests().length, 1);
    for (const label of ["Archive", "Stats", "Import", "Live"]) {
      await page.locator(".nav-tab", { hasText: label }).click();
      await page.locator(".nav-tab.active", { hasText: label }).waitFor(wait);
    }
    await page.waitForFunction(() => !document.querySelector('[aria-busy="true"]'), null, wait);
    assert.equal(chartRequests().length, 1);
    // The React chunk was preloaded by the page: neither linked nor asked for again.
    assert.equal(served.server.requests.filter((path) => path.startsWith("/assets/react-")).length, 1);
    assert.equal(await page.locator('head link[rel="modulepreload"]').count(), 1);
    assert.deepEqual(pageErrors, []);
    assert.deepEqual(offOrigin, []);
  });
});

// A stand-in for the desktop host's bridge: answers from the preview-like
// snapshot the test hands it and records every command.
const fakeBridge = (snapshot) => `(() => {
  const snapshot = ${JSON.stringify(snapshot)};
  const estimate = { filesSeen: 10, eligibleFiles: 8, handHistoryFiles: 6, tournamentSummaryFiles: 2,
    skippedByDate: 2, totalBytes: 123456, estimatedSeconds: 3, warnings: [] };
  const idleProgress = { running: false, cancelled: false, startedAt: null, finishedAt: null, filesTotal: 0,
    filesProcessed: 0, currentPath: null, estimate: null,
    summary: { filesSeen: 0, filesImported: 0, handsImported: 0, summariesImported: 0, errors: [] } };
  window.__calls = [];
  const callbacks = new Map();
  const listeners = new Map();
  let next = 1;
  window.__emit = (event, payload) => {
    for (const [id, l] of listeners) if (l.event === event) callbacks.get(l.handler)({ event, id, payload });
  };
  window.__listeners = () => [...listeners.values()].map((l) => l.event).sort();
  window.__CHIPLORE_BRIDGE__ = {
    invoke(command, args) {
      window.__calls.push({ command, args: JSON.parse(JSON.stringify(args ?? {})) });
      if (command === "get_dashboard") return Promise.resolve(snapshot);
      if (command === "plugin:event|listen") {
        const id = next++;
        listeners.set(id, { event: args.event, handler: args.handler });
        return Promise.resolve(id);
      }
      if (command === "plugin:event|unlisten") {
        listeners.delete(args.eventId);
        return Promise.resolve(null);
      }
      if (command === "get_import_progress") return Promise.resolve(idleProgress);
      if (command === "get_ev_timeline" || command === "get_chip_history") return Promise.resolve([]);
      if (command === "estimate_import" || command === "start_import") return Promise.resolve(estimate);
      if (command === "save_config") return Promise.resolve(args.config);
      if (command === "get_diagnostics_bundle") return Promise.resolve("Chiplore Diagnostics");
      return Promise.resolve(null);
    },
    registerCallback(fn) { const id = next++; callbacks.set(id, fn); return id; },
    unregisterListener() {},
  };
})();`;

describe("the page in the desktop window", () => {
  it("shows the error screen once when the chart script cannot load", async () => {
    await page.addInitScript(fakeBridge(generateSnapshot({ entries: 40 })));
    await page.route(/\/assets\/components-[\w-]+\.js$/, (route) => route.abort());
    // The failure can replace the page before the navigation is ever seen.
    await page.goto(`${served.server.origin}/`);
    await page.getByText("Unexpected App Error").waitFor(wait);
    const message = await page.locator("pre.diagnostics-preview").textContent();
    assert.match(message, /dynamically imported module|Importing a module script failed/i);
    const reports = await page.evaluate(() => window.__calls.filter((c) => c.command === "log_client_error"));
    assert.equal(reports.length, 1);
    assert.equal(reports[0].args.source, "react-error-boundary");
    assert.equal(reports[0].args.message, message);
  });

  it("follows the host's events", async () => {
    await page.addInitScript(fakeBridge(generateSnapshot({ entries: 40 })));
    await openPage();
    await page.waitForFunction(() => window.__listeners().length === 3, null, wait);
    assert.deepEqual(await page.evaluate(() => window.__listeners()), [
      "close-requested",
      "data-updated",
      "import-progress",
    ]);
    const dashboards = () => page.evaluate(() => window.__calls.filter((c) => c.command === "get_dashboard").length);
    assert.equal(await dashboards(), 1);

    const running = { running: true, cancelled: false, startedAt: null, finishedAt: null, filesTotal: 388,
      filesProcessed: 42, currentPath: null, estimate: null,
      summary: { filesSeen: 0, filesImported: 0, handsImported: 0, summariesImported: 0, errors: [] } };
    await page.evaluate((p) => window.__emit("import-progress", p), running);
    await page.locator(".import-strip").waitFor(wait);
    assert.equal(await dashboards(), 1);
    await page.evaluate((p) => window.__emit("import-progress", { ...p, running: false }), running);
    await page.locator(".import-strip").waitFor({ state: "detached", ...wait });
    await page.waitForFunction(() => window.__calls.filter((c) => c.command === "get_dashboard").length === 2, null, wait);
    await page.evaluate(() => window.__emit("data-updated", null));
    await page.waitForFunction(() => window.__calls.filter((c) => c.command === "get_dashboard").length === 3, null, wait);
    assert.deepEqual(offOrigin, []);
  });

  it("shows markup from files as text on every tab", async () => {
    const markup = "<img src=x onerror=alert(1)>";
    const snapshot = generateSnapshot({ entries: 60 });
    for (const list of [snapshot.tournaments, snapshot.liveTournaments, snapshot.recentFinishes]) {
      for (const row of list) {
        row.name = `${markup} ${row.name}`;
        row.sourcePath = `/tmp/${markup}.txt`;
      }
    }
    for (const event of snapshot.importEvents) {
      event.path = `/tmp/${markup}.txt`;
      event.message = markup;
    }
    snapshot.config.heroName = markup;
    const dialogs = [];
    page.on("dialog", (dialog) => {
      dialogs.push(dialog.message());
      void dialog.dismiss();
    });
    await page.addInitScript(fakeBridge(snapshot));
    await openPage();
    for (const label of ["Live", "Archive", "Stats", "Adjust", "Import"]) {
      await page.locator(".nav-tab", { hasText: label }).click();
      await page.locator(".nav-tab.active", { hasText: label }).waitFor(wait);
      await page.waitForFunction(() => !document.querySelector('[aria-busy="true"]'), null, wait);
      assert.equal(await page.locator('img[src="x"]').count(), 0, `markup parsed on ${label}`);
    }
    assert.deepEqual(dialogs, []);
    assert.ok(!served.server.requests.includes("/x"), "the markup's image was requested");
    assert.deepEqual(pageErrors, []);
  });
});

describe("long names and large figures", () => {
  // A tournament name of 150 characters.
  const longName = (i) => `${i} ${"Sunday Million Anniversary Edition, Turbo Knockout Re-entry ".repeat(3)}`.slice(0, 150);

  // For each result table in sight: its columns' edges against the right edge
  // of the table's visible part, and whether its names were cut with their title kept.
  const tableFits = () =>
    page.evaluate(() =>
      [...document.querySelectorAll("main .table-card .table-scroll")].map((scroll) => {
        const box = scroll.getBoundingClientRect();
        const visibleRight = Math.min(box.left + scroll.clientWidth, document.documentElement.clientWidth);
        const beyond = [...scroll.querySelectorAll("thead th")]
          .filter((th) => th.getBoundingClientRect().right > visibleRight + 1)
          .map((th) => th.textContent);
        const title = scroll.querySelector("tbody .table-title");
        return {
          beyond,
          cut: title != null && title.scrollWidth > title.clientWidth,
          titled: title != null && title.getAttribute("title") === title.textContent,
        };
      }),
    );

  async function openArchiveDay() {
    await openPage("?view=archive");
    await page.locator(".month-cal").waitFor(wait);
    for (let step = 0; step < 30 && (await page.locator(".month-cal-cell.has-data").count()) === 0; step += 1) {
      await page.getByRole("button", { name: "Previous month" }).click();
    }
    await page.locator(".month-cal-cell.has-data").first().click();
    await page.locator("main .table-card .table-scroll").waitFor(wait);
  }

  it("keeps every column of the result tables in view, the names cut short", async () => {
    const snapshot = generateSnapshot({ entries: 60, now: Date.now() });
    snapshot.tournaments.forEach((row, i) => (row.name = longName(i)));
    await page.addInitScript(fakeBridge(snapshot));
    const views = [
      ["archive", openArchiveDay],
      ["stats", () => openPage("?view=stats")],
      ["query-lab", () => openPage("?view=stats&stats=query-lab")],
    ];
    for (const width of [980, 1320]) {
      await page.setViewportSize({ width, height: 860 });
      for (const [name, open] of views) {
        await open();
        await page.locator("main .table-card .table-scroll tbody .table-title").first().waitFor(wait);
        await page.waitForFunction(() => !document.querySelector('main [aria-busy="true"]'), null, wait);
        const tables = await tableFits();
        assert.ok(tables.length > 0, `${name} at ${width} px shows no result table`);
        for (const table of tables) {
          assert.deepEqual(table, { beyond: [], cut: true, titled: true }, `${name} at ${width} px`);
        }
        if (width === 980) {
          await page.locator("main .table-card .table-scroll").first().scrollIntoViewIfNeeded();
          await page.screenshot({ path: join(screenshotDir, `long-names-${name}-980.png`) });
        }
      }
    }
    assert.deepEqual(pageErrors, []);
  });

  it("keeps every KPI figure on one line inside its box", async () => {
    const snapshot = generateSnapshot({ entries: 60, now: Date.now() });
    // A large loss: the Adjust editor shows -$12,345.67 and -100.0%.
    Object.assign(snapshot.tournaments[8], { name: "Wide Net", currency: "USD", buyIn: 12345.67, prizeAmount: 0, bountiesWon: 0, adjusted: false });
    await page.addInitScript(fakeBridge(snapshot));
    // Each KPI figure in sight that wraps onto a second line or runs out of its box.
    const broken = (scope = "main") =>
      page.evaluate((within) =>
        [...document.querySelectorAll(`${within} .retro-kpi-value`)]
          .filter((value) => value.offsetParent != null)
          .filter((value) => {
            const range = document.createRange();
            range.selectNodeContents(value);
            const tops = new Set([...range.getClientRects()].map((rect) => Math.round(rect.top)));
            const text = range.getBoundingClientRect();
            const box = value.closest(".retro-kpi-box").getBoundingClientRect();
            return tops.size > 1 || text.left < box.left - 0.5 || text.right > box.right + 0.5;
          })
          .map((value) => value.textContent),
        scope,
      );
    for (const width of [980, 1320]) {
      await page.setViewportSize({ width, height: 860 });
      await openPage("?view=adjustments");
      const showAll = page.getByRole("button", { name: "Show all records" });
      if (await showAll.isVisible()) await showAll.click();
      await page.getByLabel("Search adjustments").fill("Wide Net");
      await page.locator("tr", { hasText: "Wide Net" }).click();
      await page.locator(".adjustment-derived-grid").getByText("-$12,345.67").waitFor(wait);
      assert.deepEqual(await broken(), [], `Adjust at ${width} px`);
      if (width === 1320) await page.screenshot({ path: join(screenshotDir, "kpi-adjust-large-loss.png") });
      for (const query of ["?view=live", "?view=stats"]) {
        await openPage(query);
        await page.waitForFunction(() => !document.querySelector('main [aria-busy="true"]'), null, wait);
        assert.deepEqual(await broken(), [], `${query} at ${width} px`);
      }
      // The Live view's detail of an entry.
      await openPage("?view=live");
      await page.locator('main article[role="button"]').first().click();
      await page.locator('[role="dialog"] .retro-kpi-value').first().waitFor(wait);
      assert.deepEqual(await broken('[role="dialog"]'), [], `entry detail at ${width} px`);
    }
    assert.deepEqual(pageErrors, []);
  });
});
