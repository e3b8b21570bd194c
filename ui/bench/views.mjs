// Render timings of the Live, Archive and Stats views and the Query Lab in
// headless Chromium, on a page already showing the benchmark snapshot. The
// chart script is loaded before the first timing, so the figures are the
// views' own work: from the click to the frame painted with every chart in
// place of its placeholder and every chart in sight drawn.

// Page code for one timing: performs `act`, waits for `ready`, then for the
// frame that shows it to be painted, and yields the elapsed milliseconds.
// `ready` is checked in each frame before it is drawn, so the timer set there
// runs once that very frame is painted. Evaluated as an expression through
// the browser's developer protocol (or WebDriver's, bench/view_bench.mjs), not by the page.
export const measureScript = (act, ready) => `new Promise((resolve, reject) => {
  const started = performance.now();
  ${act}
  const deadline = started + 60000;
  const poll = () => {
    if (${ready}) {
      setTimeout(() => resolve(performance.now() - started), 0);
    } else if (performance.now() > deadline) {
      reject(new Error(${JSON.stringify(`not ready: ${ready}`)}));
    } else {
      requestAnimationFrame(poll);
    }
  };
  requestAnimationFrame(poll);
})`;

const clickTab = (selector, label) =>
  `[...document.querySelectorAll(${JSON.stringify(selector)})].find((b) => b.textContent.trim() === ${JSON.stringify(label)}).click();`;
export const navTab = (label) => clickTab(".nav-tab", label);
const statsTab = (label) => clickTab(".stats-tabs .btn-zine", label);
// Every chart in sight has drawn on its canvas: a chart is created after its
// element is in place and draws in a later frame, so an empty surface is not
// yet the view the user sees. A canvas counts as drawn once any sampled pixel
// is painted. Hidden charts (another Stats tab's) and charts outside the
// viewport (drawn once scrolled near) do not count.
const chartsDrawn = `[...document.querySelectorAll("main [data-echart]")].every((surface) => {
  const drawn = (window.__benchDrawn ??= new WeakSet());
  if (drawn.has(surface) || surface.getClientRects().length === 0) return true;
  const box = surface.getBoundingClientRect();
  if (box.top >= innerHeight || box.bottom <= 0) return true;
  const painted = [...surface.querySelectorAll("canvas")].some((canvas) => {
    if (!canvas.width || !canvas.height) return false;
    const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    for (let i = 3; i < pixels.length; i += 28) if (pixels[i] !== 0) return true;
    return false;
  });
  if (painted) drawn.add(surface);
  return painted;
})`;
// A view is drawn once its content stands and no chart is loading. The Import
// view's estimate slot stays busy for its refresh, asked for 250 ms after the
// view opens with the last plan already shown: that wait is not drawing.
export const settled = (selector) =>
  `!!document.querySelector(${JSON.stringify(selector)}) && !document.querySelector('main [aria-busy="true"]:not(.import-estimate-slot)') && ${chartsDrawn}`;

// Typing one word: the input's value set as React sees a keystroke.
const typeSearch = (word) => `
  window.__benchCount = document.querySelector('.table-card .table-toolbar span').textContent;
  const input = document.querySelector('.stats-lab-search input');
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  setter.call(input, ${JSON.stringify(word)});
  // React handles a keystroke's input event at once, inside this call.
  input.dispatchEvent(new Event("input", { bubbles: true }));`;
const firstRow = `document.querySelector('.table-card tbody tr:not(.table-spacer)').textContent`;
const sortClick = (label) => `window.__benchRow = ${firstRow};
  [...document.querySelectorAll('.table-card th')].find((th) => th.textContent.trim() === ${JSON.stringify(label)}).click();`;
const firstRowChanged = `${firstRow} !== window.__benchRow`;
const tableChanged = `document.querySelector('.table-card .table-toolbar span').textContent !== window.__benchCount`;

// A chart with few points plays an entry animation for a second after it is
// first drawn, repainting on every frame. A keystroke is timed with the view at
// rest, as a player types into a view already on screen, not into the frames of
// that animation.
export const entryAnimationMs = 1200;

// The warm-up draws every Overview chart once, scrolling each into sight (a
// chart far below the viewport is drawn only once it scrolls near), so the
// chart library's code is as warm for every timed view as for the first.
export const scrollThroughCharts = `(async () => {
  for (const surface of document.querySelectorAll("main [data-echart]")) {
    surface.scrollIntoView({ block: "center" });
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  }
  window.scrollTo(0, 0);
  window.__benchScrolled = true;
})();`;

const steps = [
  ["warm_up", navTab("Stats"), settled(".stats-overview-kpis")],
  ["warm_up", `window.__benchScrolled = false; ${scrollThroughCharts}`, `window.__benchScrolled && ${settled(".stats-overview-kpis")}`],
  ["warm_up", navTab("Import"), `!document.querySelector(".page-stats")`],
  ["live_render_ms", navTab("Live"), settled(".page-live .live-grid")],
  ["archive_render_ms", navTab("Archive"), settled(".page-archive .month-cal")],
  ["stats_overview_render_ms", navTab("Stats"), settled(".stats-overview-kpis")],
  ["stats_deep_dive_render_ms", statsTab("Deep Dive"), `${settled(".page-stats .anim-in")} && document.querySelector(".page-stats .anim-in").textContent.includes("Day of Week Performance")`],
  ["tab_switch", statsTab("Overview"), settled(".stats-overview-kpis")],
  ["query_lab_render_ms", statsTab("Query Lab"), settled(".stats-lab-summary-grid")],
  // The filter first, as a user who opens the Query Lab types into it, with
  // the long table still out of sight; then the header clicks on the whole
  // list, with the table in view.
  ["query_lab_filter_ms", typeSearch("hot"), tableChanged, { restMs: entryAnimationMs }],
  ["warm_up", typeSearch(""), tableChanged, { restMs: entryAnimationMs }],
  ["warm_up", `document.querySelector('.table-card').scrollIntoView({ block: "center" });`, `!!document.querySelector('.table-card tbody tr:not(.table-spacer)')`],
  ["query_lab_sort_net_ms", sortClick("Net"), firstRowChanged, { restMs: entryAnimationMs }],
  ["query_lab_sort_name_ms", sortClick("Tournament"), firstRowChanged, { restMs: 300 }],
  ["warm_up", `window.scrollTo(0, 0);`, settled(".stats-lab-summary-grid")],
  ["tab_switch", statsTab("Overview"), settled(".stats-overview-kpis")],
];

/** One pass over the views; returns name -> list of milliseconds. */
export async function measureViews(page) {
  const figures = {};
  for (const [name, act, ready, { restMs = 0 } = {}] of steps) {
    if (restMs > 0) await page.waitForTimeout(restMs);
    const ms = await page.evaluate(measureScript(act, ready));
    (figures[name] ??= []).push(ms);
  }
  // A tab switch: back to the Overview from the Deep Dive and from the Query Lab.
  figures.tab_switch_ms = figures.tab_switch;
  delete figures.warm_up;
  delete figures.tab_switch;
  return figures;
}

export const viewFigureNames = [
  "live_render_ms",
  "archive_render_ms",
  "stats_overview_render_ms",
  "stats_deep_dive_render_ms",
  "query_lab_render_ms",
  "query_lab_sort_net_ms",
  "query_lab_sort_name_ms",
  "query_lab_filter_ms",
  "tab_switch_ms",
];
