// The views in the real window with a small and with long histories, in one
// run: the program is started on a generated data folder of each size
// (bench/fill_data_home) and driven through WebKitWebDriver. Every size has
// the same current session (60 finished entries of the last two days, the
// smallest history being that session alone), so what differs between them
// is the length of the history behind it, as for a player who has played a
// while. Needs a display
// and a Release build:
//
//   xvfb-run -a -s "-screen 0 1400x900x24" node bench/view_bench.mjs [--runs N] [--entries 60,10000,50000]
//
// For each size and each tab (Live, Archive, Stats, Adjust, Import), the
// median over N rounds (default 3) of the time from the click on the tab to
// the first painted frame that shows the view with every chart in sight drawn
// on its canvas (the page bench's measure, ui/bench/views.mjs); then the
// longest frame (the largest gap between two animation frames) while the
// Stats Overview, just opened, scrolls from its top to its end. Prints
// name=value lines:
//
//   <tab>_view_ms_<entries>       click to view drawn, median of the rounds
//   <tab>_view_ratio_<entries>    that time over the smallest history's
//   stats_scroll_frame_ms_<entries>  the longest frame of a scroll, median of the rounds
//   stats_scroll_frame_worst_ms_<entries>  the longest of all of them
//   import_scroll_frame_ms_<entries>  the same for the Import view, which has no
//                                 chart: what a frame of a scroll costs the machine as it is
//   worst_view_ratio over every long history, worst_stats_scroll_frame_ms over all
//   load_average_start, load_average_end   the machine's one-minute load: the
//                                 frames of a busy machine are long whatever the page does
//
// Each tab of a round is timed on every size in turn, so a busy moment of the
// machine falls on all of them alike. The window paints as the program sets it
// up (without accelerated compositing); WEBKIT_DISABLE_COMPOSITING_MODE=0 in
// the environment measures the composited path instead. CHIPLORE_BIN and CHIPLORE_FILL_DATA_HOME default to
// the programs in build/.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { launchChiplore } from "../tests/webdriver/chiplore.mjs";
import { entryAnimationMs, measureScript, navTab, scrollThroughCharts, settled } from "../ui/bench/views.mjs";

const root = resolve(import.meta.dirname, "..");
process.env.CHIPLORE_BIN ??= join(root, "build/chiplore");
const fillProgram = process.env.CHIPLORE_FILL_DATA_HOME ?? join(root, "build/bench/fill_data_home");

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
}
const runs = Number(option("--runs", "3"));
const sizes = option("--entries", "60,10000,50000").split(",").map(Number);
if (!Number.isInteger(runs) || runs < 1 || sizes.some((n) => !Number.isInteger(n) || n < 1)) {
  throw new Error("usage: view_bench.mjs [--runs N] [--entries N,N,...]");
}

const session = Math.min(60, ...sizes);

const tabs = [
  ["live", "Live", ".page-live .live-grid"],
  ["archive", "Archive", ".page-archive .month-cal"],
  ["stats", "Stats", ".stats-overview-kpis"],
  ["adjust", "Adjust", ".page-adjustments .adjustment-table tbody tr"],
  ["import", "Import", ".page-import .import-grid"],
];

// From the top of the page to its end, a fixed step each frame, and half a
// second beyond, so work that the last steps started is seen too; yields the
// largest gap between two frames.
const scrollScript = `new Promise((resolve) => {
  const page = document.scrollingElement;
  window.scrollTo(0, 0);
  let last = 0;
  let longest = 0;
  let after = 0;
  const frame = (now) => {
    if (last) longest = Math.max(longest, now - last);
    last = now;
    if (page.scrollTop + innerHeight < page.scrollHeight - 1) window.scrollBy(0, 60);
    else after += 1;
    if (after > 30) {
      window.scrollTo(0, 0);
      resolve(longest);
    } else {
      requestAnimationFrame(frame);
    }
  };
  requestAnimationFrame(frame);
})`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const loadAtStart = loadavg()[0];
const scratch = mkdtempSync(join(tmpdir(), "chiplore-view-bench-"));
const apps = [];
try {
  for (const entries of sizes) {
    const dataHome = join(scratch, `history-${entries}`);
    execFileSync(fillProgram, ["--dir", dataHome, "--entries", String(entries), "--hands-per-entry", "2", "--recent", String(session)]);
    const app = await launchChiplore({ dataHome });
    apps.push({ entries, app, view: {}, scroll: [], importScroll: [] });
  }
  const timed = (app, act, ready) => app.session.evaluate(`return await ${measureScript(act, ready)};`);
  for (const { app } of apps) {
    // The first dashboard drawn, then every view and every Overview chart
    // once, so that each timed view finds the page's code (and the chart
    // script) as warm as a player who has used the window a while.
    await timed(app, "", settled(".page-live .live-grid"));
    for (const [, label, css] of tabs) await timed(app, navTab(label), settled(css));
    await timed(app, navTab("Stats"), settled(".stats-overview-kpis"));
    await timed(app, `window.__benchScrolled = false; ${scrollThroughCharts}`, `window.__benchScrolled && ${settled(".stats-overview-kpis")}`);
    await timed(app, navTab("Import"), settled(".page-import .import-grid"));
  }
  for (let round = 0; round < runs; round += 1) {
    for (const [name, label, css] of tabs) {
      for (const size of apps) (size.view[name] ??= []).push(await timed(size.app, navTab(label), settled(css)));
    }
    for (const size of apps) {
      await timed(size.app, navTab("Stats"), settled(".stats-overview-kpis"));
      // Scrolled as a player would, once the charts' entry animation is over.
      await sleep(entryAnimationMs);
      size.scroll.push(await size.app.session.evaluate(`return await ${scrollScript};`));
      await timed(size.app, navTab("Import"), settled(".page-import .import-grid"));
      size.importScroll.push(await size.app.session.evaluate(`return await ${scrollScript};`));
    }
  }
} finally {
  for (const { app } of apps) await app.stop().catch((e) => console.error(e.message.split("\n")[0]));
  rmSync(scratch, { recursive: true, force: true });
}

const small = apps[0];
let worstRatio = 0;
let worstFrame = 0;
console.log(`runs=${runs}`);
console.log(`load_average_start=${loadAtStart.toFixed(1)}`);
console.log(`load_average_end=${loadavg()[0].toFixed(1)}`);
for (const size of apps) {
  for (const [name] of tabs) {
    const ms = median(size.view[name]);
    console.log(`${name}_view_ms_${size.entries}=${ms.toFixed(1)}`);
    if (size === small) continue;
    const ratio = ms / median(small.view[name]);
    worstRatio = Math.max(worstRatio, ratio);
    console.log(`${name}_view_ratio_${size.entries}=${ratio.toFixed(2)}`);
  }
  console.log(`stats_scroll_frame_ms_${size.entries}=${median(size.scroll).toFixed(1)}`);
  console.log(`stats_scroll_frame_worst_ms_${size.entries}=${Math.max(...size.scroll).toFixed(1)}`);
  console.log(`import_scroll_frame_ms_${size.entries}=${median(size.importScroll).toFixed(1)}`);
  worstFrame = Math.max(worstFrame, ...size.scroll);
}
if (apps.length > 1) {
  console.log(`worst_view_ratio=${worstRatio.toFixed(2)}`);
  console.log(`worst_stats_scroll_frame_ms=${worstFrame.toFixed(1)}`);
}
