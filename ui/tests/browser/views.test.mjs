import assert from "node:assert/strict";
import { join } from "node:path";
import { afterEach, beforeEach, describe, it } from "node:test";
import { screenshotDir, useServedPage } from "./harness.mjs";

// The Live, Archive and Stats views in browser preview (the sample back end).
const wait = { timeout: 20_000 };

let page;
let problems;

const served = useServedPage();

beforeEach(async () => {
  problems = [];
  page = await served.browser.context.newPage();
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  page.on("console", (message) => {
    // The static test server has no icon; the browser's own request for one is not the page's.
    if (message.type() === "error" && !message.location().url.endsWith("/favicon.ico")) {
      problems.push(`console: ${message.text()}`);
    }
  });
});

afterEach(async () => {
  await page?.close();
});

async function openPage(query = "") {
  await page.goto(`${served.server.origin}/${query}`);
  await page.locator(".nav-tabs").waitFor(wait);
  await page.locator(".layout-main").getByText("Loading local database...").waitFor({ state: "detached", ...wait });
}

// Every chart of the view drawn (no loading placeholder left).
async function settled(selector) {
  await page.locator(selector).first().waitFor(wait);
  await page.waitForFunction(() => !document.querySelector('main [aria-busy="true"]'), null, wait);
}

// A chart far below the visible part of the page is drawn once it scrolls
// near: bring each into sight in turn so that a whole-page screenshot shows
// them all, then go back to the top.
async function drawEveryChart() {
  for (const surface of await page.locator("main [data-echart]").all()) {
    if (!(await surface.isVisible())) continue;
    await surface.scrollIntoViewIfNeeded();
    await surface.locator("canvas").first().waitFor(wait);
  }
  await page.evaluate(() => window.scrollTo(0, 0));
}

const views = [
  ["live", "?view=live", ".page-live .live-grid"],
  ["archive-month", "?view=archive", ".page-archive .month-cal"],
  ["archive-heatmap", "?view=archive", ".page-archive .calendar-widget-shell"],
  ["stats-overview", "?view=stats", ".stats-overview-kpis"],
  ["stats-deep-dive", "?view=stats&stats=deep-dive", ".page-stats .anim-in .retro-card"],
  ["stats-query-lab", "?view=stats&stats=query-lab", ".stats-lab-summary-grid"],
];

describe("the Live, Archive and Stats views", () => {
  it("render in every theme without errors", async () => {
    for (const theme of ["light", "dark", "vaporwave"]) {
      for (const [name, query, ready] of views) {
        await page.goto(`${served.server.origin}/`);
        await page.evaluate(
          ([mode, layout]) => {
            localStorage.setItem("theme-mode", mode);
            localStorage.setItem("archive-cal-layout", layout);
          },
          [theme, name === "archive-heatmap" ? "heatmap" : "month"],
        );
        await openPage(query);
        await settled(ready);
        assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), theme);
        await drawEveryChart();
        await page.screenshot({ path: join(screenshotDir, `view-${name}-${theme}.png`), fullPage: true });
      }
    }
    assert.deepEqual(problems, []);
  });

  it("opens a tournament's details and closes them", async () => {
    await openPage("?view=live");
    const card = page.locator("article.tournament-card", { hasText: "Hot $22" });
    await card.click();
    const dialog = page.getByRole("dialog", { name: "Hot $22 details" });
    await dialog.waitFor(wait);
    assert.match(await dialog.locator(".tournament-finish-context").textContent(), /^Finished 4th out of 1,834$/);
    // The sample chip history has four points: the chart, not the empty text.
    await page.waitForFunction(() => !document.querySelector('[role="dialog"] [aria-busy="true"]'), null, wait);
    assert.equal(await dialog.getByText("No chip history data recorded.").count(), 0);
    assert.ok(await page.evaluate(() => document.body.classList.contains("modal-open")));
    await page.screenshot({ path: join(screenshotDir, "view-live-detail.png") });
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached", ...wait });
    assert.ok(await card.evaluate((element) => element === document.activeElement));
    await page.keyboard.press("Enter");
    await dialog.waitFor(wait);
    await dialog.getByRole("button", { name: /CLOSE/ }).click();
    await dialog.waitFor({ state: "detached", ...wait });
    assert.ok(!(await page.evaluate(() => document.body.classList.contains("modal-open"))));
    assert.deepEqual(problems, []);
  });

  it("steps the month calendar and shows a chosen day", async () => {
    await page.goto(`${served.server.origin}/`);
    await page.evaluate(() => localStorage.removeItem("archive-cal-layout"));
    await openPage("?view=archive");
    const title = page.locator(".month-cal-title > div").first();
    assert.equal(await title.textContent(), "June 2026");
    await page.getByRole("button", { name: "Previous month" }).click();
    assert.equal(await title.textContent(), "May 2026");
    assert.equal(await page.locator(".month-cal-sub").textContent(), "no sessions");
    await page.getByRole("button", { name: "Next month" }).click();
    await page.getByRole("button", { name: "Next month" }).click();
    assert.equal(await title.textContent(), "July 2026");
    await page.getByRole("button", { name: "Latest" }).click();
    assert.equal(await title.textContent(), "June 2026");

    const day = page.locator("button.month-cal-cell", { has: page.locator(".month-cal-day", { hasText: /^20$/ }) });
    assert.match(await day.getAttribute("class"), /has-data win/);
    const background = await day.evaluate((element) => getComputedStyle(element).backgroundColor);
    assert.notEqual(background, await page.locator("button.month-cal-cell", { has: page.locator(".month-cal-day", { hasText: /^1$/ }) }).evaluate((element) => getComputedStyle(element).backgroundColor));
    await day.click();
    const details = page.locator(".archive-details");
    await details.waitFor(wait);
    assert.equal(await details.locator("h2").textContent(), "Sat, Jun 20");
    assert.equal(await details.locator(".retro-kpi-value").first().textContent(), "+$184.2");
    assert.equal(await details.locator("tbody tr").count(), 1);
    await page.screenshot({ path: join(screenshotDir, "view-archive-day.png"), fullPage: true });
    await details.getByRole("button", { name: "Close" }).click();
    await page.getByText("Select a date in the calendar to view full session details.").waitFor(wait);
    assert.deepEqual(problems, []);
  });

  it("marks a Query Lab bar's entries in the table", async () => {
    await openPage("?view=stats&stats=query-lab");
    await settled(".stats-lab-summary-grid");
    const chart = page.locator('[aria-label="Grouped query chart"]').first();
    await chart.scrollIntoViewIfNeeded();
    await chart.locator("canvas").first().waitFor(wait);
    const box = await chart.boundingBox();
    assert.ok(box, "the grouped chart is drawn");
    const table = page.locator(".table-card .table-toolbar strong");
    assert.equal(await table.textContent(), "Query Results");
    // The bars' places depend on the chart's layout: try points across the
    // plot until a bar takes the click.
    let hit = false;
    for (const share of [0.45, 0.6, 0.75, 0.3]) {
      for (let x = box.x + 40; x < box.x + box.width - 20 && !hit; x += 12) {
        await page.mouse.click(x, box.y + box.height * share);
        hit = (await table.textContent()) !== "Query Results";
      }
      if (hit) break;
    }
    assert.ok(hit, "a bar took a click");
    assert.match(await table.textContent(), /^Query Results \/\/ \S/);
    const marked = page.locator("tbody tr.table-row-highlight");
    assert.ok((await marked.count()) >= 1);
    await page.screenshot({ path: join(screenshotDir, "view-query-lab-marked.png"), fullPage: true });
    await page.getByRole("button", { name: "Entries" }).click();
    assert.equal(await table.textContent(), "Query Results");
    assert.equal(await marked.count(), 0);
    assert.deepEqual(problems, []);
  });
});
