// The cards of the Archive, Stats, Import and Adjust views whole at the
// window's smallest size, its first size and a full-HD screen, in Chromium
// with the sample back end: the window test (tests/e2e/views_layout.test.mjs)
// runs the same measures in the desktop program with a long history.
import assert from "node:assert/strict";
import { join } from "node:path";
import { describe, it } from "node:test";
import { screenshotDir, useFreshPage, useServedPage } from "./harness.mjs";
import { measureAdjustBottom, measureArchiveCalendar, measureChipChart, measureDatabaseLine, measureStatsFilter } from "./viewsLayout.mjs";

const wait = { timeout: 60_000 };
const sizes = [
  [980, 700],
  [1320, 860],
  [1920, 1080],
];

const served = useServedPage();
const fresh = useFreshPage(served);

async function openView(query, ready, [width, height]) {
  const { page } = fresh;
  await page.setViewportSize({ width, height });
  await page.goto(`${served.server.origin}/${query}`);
  await page.locator(ready).first().waitFor(wait);
}

const inPage = (body) => fresh.page.evaluate(`(() => {${body}})()`);
const shot = (name) => fresh.page.screenshot({ path: join(screenshotDir, `${name}.png`) });

describe("the views' cards at 980 x 700, 1320 x 860 and 1920 x 1080", () => {
  it("show the Stats Active View card whole, its presets beside the slice's summary", async () => {
    for (const size of sizes) {
      await openView("?view=stats", ".stats-filter-panel .overview-filter-button", size);
      const card = await inPage(measureStatsFilter);
      assert.deepEqual(card.problems, [], `at ${size.join(" x ")}`);
      await shot(`layout-stats-${size.join("x")}`);
    }
    assert.deepEqual(fresh.errors, []);
  });

  it("show every day's amount of the Archive calendar whole, the calendar under its toggle", async () => {
    await fresh.page.goto(`${served.server.origin}/`);
    await fresh.page.evaluate(() => localStorage.removeItem("archive-cal-layout"));
    for (const size of sizes) {
      await openView("?view=archive", ".month-cal .month-cal-amt", size);
      const calendar = await inPage(measureArchiveCalendar);
      assert.deepEqual(calendar.problems, [], `at ${size.join(" x ")}`);
      assert.equal(calendar.width, calendar.shell, `the calendar fills its shell at ${size.join(" x ")}`);
      await shot(`layout-archive-${size.join("x")}`);
    }
    assert.deepEqual(fresh.errors, []);
  });

  it("show the Import view's database path under its label", async () => {
    for (const size of sizes) {
      await openView("?view=import", ".database-path", size);
      assert.deepEqual((await inPage(measureDatabaseLine)).problems, [], `at ${size.join(" x ")}`);
    }
    assert.deepEqual(fresh.errors, []);
  });

  it("keep the Adjust view in the window with the bulk bar at 1320 x 860, and its chip chart readable", async () => {
    for (const size of sizes) {
      await openView("?view=adjustments", ".page-adjustments", size);
      const { page } = fresh;
      await page.getByRole("button", { name: "Show all records" }).click();
      await page.locator(".adjustment-editor .adjustment-field").first().waitFor(wait);
      const chart = page.locator(".adjustment-chip-mini-canvas");
      await chart.evaluate((element) => element.scrollIntoView({ block: "nearest" }));
      await chart.locator("canvas").waitFor(wait);
      // Drawn once its entry animation has ended.
      await page.waitForTimeout(1200);
      assert.deepEqual((await inPage(measureChipChart)).problems, [], `the chip chart at ${size.join(" x ")}`);
      if (size[0] === 1320) {
        const boxes = page.locator(".adjustment-table tbody tr[data-key] input[type=checkbox]");
        await boxes.nth(0).check();
        await boxes.nth(1).check();
        await page.locator(".adjustment-bulk-bar").waitFor(wait);
        assert.deepEqual((await inPage(measureAdjustBottom)).problems, [], "with the bulk bar at 1320 x 860");
        await shot("layout-adjust-bulk-1320x860");
      }
    }
    assert.deepEqual(fresh.errors, []);
  });
});
