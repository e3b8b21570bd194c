// npm run bench [-- --entries N]: sizes of the built page files, raw and
// Brotli-compressed, then timings in headless Chromium with a snapshot of N
// entries (default 10,000) answered by a stand-in desktop bridge. Prints
// name=value lines.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";
import { distDir, launchBrowser, serveDist } from "../tests/browser/harness.mjs";
import { generateSnapshot } from "./snapshot.mjs";
import { measureViews, viewFigureNames } from "./views.mjs";

const runs = Number(process.env.BENCH_RUNS || 7);

function entriesOption(args) {
  let entries = 10_000;
  for (let i = 0; i < args.length; i += 1) {
    const match = /^--entries(?:=(.*))?$/.exec(args[i]);
    if (!match) throw new Error(`unknown option ${args[i]} (usage: npm run bench -- --entries N)`);
    const text = match[1] ?? args[++i];
    entries = Number(text);
    if (!Number.isInteger(entries) || entries < 1) throw new Error(`--entries needs a positive whole number, not ${text}`);
  }
  return entries;
}
const entries = entriesOption(process.argv.slice(2));

function sizes() {
  const files = { index_html: join(distDir, "index.html") };
  for (const name of readdirSync(join(distDir, "assets"))) {
    const match = /^(index|react|components)-[\w-]+\.(js|css)$/.exec(name);
    if (!match) throw new Error(`unexpected file in dist/assets: ${name}`);
    const key = match[2] === "css" ? "css" : `${match[1]}_js`;
    if (files[key]) throw new Error(`two files for ${key}`);
    files[key] = join(distDir, "assets", name);
  }
  let total = 0;
  let totalBr = 0;
  const lines = [];
  for (const key of ["index_html", "index_js", "react_js", "components_js", "css"]) {
    if (!files[key]) throw new Error(`missing built file for ${key}`);
    const raw = readFileSync(files[key]);
    const br = brotliCompressSync(raw, {
      params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: raw.length },
    }).length;
    total += raw.length;
    totalBr += br;
    lines.push(`${key}_bytes=${raw.length}`, `${key}_br_bytes=${br}`);
  }
  lines.push(`total_bytes=${total}`, `total_br_bytes=${totalBr}`);
  return lines;
}

// The stand-in bridge parses the snapshot before the page asks for it, so
// the timing covers the page's own work: state update, render, layout, paint.
const bridgeScript = `(() => {
  const snapshot = fetch("/__bench/snapshot.json").then((r) => r.json());
  let next = 1;
  const progress = { running: false, cancelled: false, startedAt: null, finishedAt: null, filesTotal: 0,
    filesProcessed: 0, currentPath: null, estimate: null,
    summary: { filesSeen: 0, filesImported: 0, handsImported: 0, summariesImported: 0, errors: [] } };
  window.__bench = {};
  window.__CHIPLORE_BRIDGE__ = {
    async invoke(command) {
      if (command === "get_dashboard") {
        const value = await snapshot;
        window.__bench.answeredAt = performance.now();
        return value;
      }
      if (command === "get_import_progress") return progress;
      if (command === "plugin:event|listen") return next++;
      if (command === "get_ev_timeline" || command === "get_chip_history") return [];
      return null;
    },
    registerCallback() { return next++; },
    unregisterListener() {},
  };
  new MutationObserver((_, observer) => {
    const main = document.querySelector("main.layout-main");
    if (window.__bench.answeredAt === undefined || !main || main.textContent.includes("Loading local database...")) return;
    observer.disconnect();
    requestAnimationFrame(() => setTimeout(() => {
      window.__bench.renderedAt = performance.now();
      console.debug("chiplore-bench:rendered");
    }, 0));
  }).observe(document, { childList: true, subtree: true, characterData: true });
})();`;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

// A tab switch with the benchmark snapshot: from the click until the
// view's content is there and painted, timed inside the page.
function tabSwitch(page, label, selector) {
  return page.evaluate(
    ([text, css]) =>
      new Promise((resolve, reject) => {
        const started = performance.now();
        const tick = () => {
          if (document.querySelector(css)) requestAnimationFrame(() => resolve(performance.now() - started));
          else if (performance.now() - started > 60_000) reject(new Error(`${text} never rendered`));
          else requestAnimationFrame(tick);
        };
        [...document.querySelectorAll(".nav-tab")].find((b) => b.textContent === text).click();
        tick();
      }),
    [label, selector],
  );
}

async function timings() {
  const chartScript = readdirSync(join(distDir, "assets")).find((name) => name.startsWith("components-"));
  const snapshotText = JSON.stringify(generateSnapshot({ entries }));
  const server = await serveDist(distDir, { "/__bench/snapshot.json": ["application/json", snapshotText] });
  const browser = await launchBrowser();
  await browser.context.addInitScript(bridgeScript);
  const firstRender = [];
  const chartLoad = [];
  const firstChart = [];
  const adjustRender = [];
  const importRender = [];
  const views = {};
  try {
    for (let run = 0; run < runs; run += 1) {
      // Waiting through a console message: polling from the test side would
      // put the driver's own page script into the very frames being timed.
      const page = await browser.context.newPage();
      const rendered = page.waitForEvent("console", {
        predicate: (message) => message.text() === "chiplore-bench:rendered",
        timeout: 60_000,
      });
      await page.goto(`${server.origin}/`);
      await rendered;
      firstRender.push(await page.evaluate(() => window.__bench.renderedAt - window.__bench.answeredAt));
      adjustRender.push(await tabSwitch(page, "Adjust", ".page-adjustments .adjustment-table tbody tr"));
      importRender.push(await tabSwitch(page, "Import", ".page-import .import-grid"));
      await page.close();

      // The chart script alone: fetched, parsed and run (its React
      // dependency is already there), in a page that has shown no chart yet.
      const chartPage = await browser.context.newPage();
      await chartPage.goto(`${server.origin}/?view=import`);
      await chartPage.waitForFunction(() => window.__bench.renderedAt !== undefined, null, { timeout: 60_000 });
      chartLoad.push(
        await chartPage.evaluate(async (path) => {
          const started = performance.now();
          await import(path);
          return performance.now() - started;
        }, `/assets/${chartScript}`),
      );
      await chartPage.close();

      // The first chart: from the click that leaves the chart-free Import view
      // for Live until its charts stand in place of their loading
      // placeholders, timed inside the page frame by frame.
      const livePage = await browser.context.newPage();
      await livePage.goto(`${server.origin}/?view=import`);
      await livePage.waitForFunction(() => window.__bench.renderedAt !== undefined, null, { timeout: 60_000 });
      firstChart.push(
        await livePage.evaluate(
          () =>
            new Promise((resolve, reject) => {
              const started = performance.now();
              let placeholderSeen = false;
              const tick = () => {
                const busy = document.querySelector('[aria-busy="true"]');
                if (busy) placeholderSeen = true;
                if (placeholderSeen && !busy) resolve(performance.now() - started);
                else if (performance.now() - started > 60_000) reject(new Error("the chart never loaded"));
                else requestAnimationFrame(tick);
              };
              [...document.querySelectorAll(".nav-tab")].find((b) => b.textContent === "Live").click();
              tick();
            }),
        ),
      );
      for (const [name, values] of Object.entries(await measureViews(livePage))) (views[name] ??= []).push(...values);
      await livePage.close();
    }
  } finally {
    await browser.close();
    await server.close();
  }
  return [
    `snapshot_entries=${entries}`,
    `snapshot_json_bytes=${Buffer.byteLength(snapshotText)}`,
    `first_render_ms=${median(firstRender).toFixed(1)}`,
    `chart_script_load_ms=${median(chartLoad).toFixed(1)}`,
    `first_chart_ms=${median(firstChart).toFixed(1)}`,
    `adjust_render_ms=${median(adjustRender).toFixed(1)}`,
    `import_render_ms=${median(importRender).toFixed(1)}`,
    ...viewFigureNames.map((name) => `${name}=${median(views[name]).toFixed(1)}`),
  ];
}

for (const line of sizes()) console.log(line);
for (const line of await timings()) console.log(line);
