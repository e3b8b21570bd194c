// The cards of the Archive, Stats, Import and Adjust views in the real window
// at its smallest size (980 x 700), its first size (1320 x 860) and a
// full-HD screen (1920 x 1080), with a generated history of 600 tournaments
// of 70 hands each (day totals in the thousands, chip histories long enough
// for the chip chart's zoom slider). The measures are those of the browser
// test (ui/tests/browser/viewsLayout.mjs): texts whole, nothing overlapping,
// no part squeezed beside an empty one, and the chip chart's plot, value
// labels and toolbox read from its pixels. Screenshots go to CHIPLORE_ARTIFACTS.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { launchChiplore } from "../webdriver/chiplore.mjs";
import { sleep, waitFor } from "../webdriver/webdriver.mjs";
import { measureArchiveCalendar, measureChipChart, measureDatabaseLine, measureStatsFilter } from "../../ui/tests/browser/viewsLayout.mjs";
import { configure, generateHistory, pageOf, processAll, slow } from "./steps.mjs";

const scratch = mkdtempSync(join(tmpdir(), "chiplore-views-layout-"));
const sizes = [
  [980, 700],
  [1320, 860],
  [1920, 1080],
];
let app;
let page;

before(async () => {
  const history = generateHistory(join(scratch, "history"), { tournaments: 600, hands: 70 });
  app = await launchChiplore();
  page = pageOf(app);
  await configure(page, history);
  await processAll(page);
});

after(async () => {
  if (app) await app.stop();
  rmSync(scratch, { recursive: true, force: true });
});

for (const [width, height] of sizes) {
  describe(`the views' cards at ${width} x ${height}`, () => {
    before(() => page.layOut(width, height));
    const size = `${width}x${height}`;

    it("shows the Import view's database path under its label", async () => {
      await page.tab("Import", ".page-import .database-path");
      await page.scrollTo(".database-path", "center");
      const line = await page.session.execute(measureDatabaseLine);
      await app.screenshot(`views-layout-${size}-import`);
      assert.deepEqual(line.problems, []);
    });

    it("shows every day's amount of the Archive calendar whole, the calendar under its toggle", async () => {
      await page.tab("Archive", ".page-archive .month-cal .month-cal-amt");
      const calendar = await page.session.execute(measureArchiveCalendar);
      await app.screenshot(`views-layout-${size}-archive`);
      assert.deepEqual(calendar.problems, []);
      assert.equal(calendar.width, calendar.shell, "the calendar fills its shell");
    });

    it("shows the Stats Active View card whole, its presets beside the slice's summary", async () => {
      await page.tab("Stats", ".page-stats .stats-filter-panel .overview-filter-button");
      const card = await page.session.execute(measureStatsFilter);
      await app.screenshot(`views-layout-${size}-stats`);
      assert.equal(card.presets, 14);
      assert.deepEqual(card.problems, []);
    });

    it("draws the Adjust editor's chip chart with a readable plot and its toolbox clear of the markers", async () => {
      await page.tab("Adjust", ".page-adjustments");
      await page.click(".adjustment-summary-grid .hero-count:last-child");
      await page.click(".adjustment-table tr[data-key] .table-title");
      await page.waitFind(".adjustment-chip-mini-canvas");
      await page.scrollTo(".adjustment-chip-mini-canvas", "nearest");
      await waitFor(() => page.session.execute("return document.querySelector('.adjustment-chip-mini-canvas canvas') != null;"), {
        ...slow,
        what: "the chip chart",
      });
      // Drawn once its entry animation has ended.
      await sleep(1500);
      const chart = await page.session.execute(measureChipChart);
      await app.screenshot(`views-layout-${size}-adjust-chips`);
      assert.deepEqual(chart.problems, []);
    });
  });
}
