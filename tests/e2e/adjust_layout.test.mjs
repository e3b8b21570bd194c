// The Adjust view in the real window at its smallest size (980 x 700), at
// 1200 x 700 (list and editor a little too wide to stand side by side) and at
// its first size (1320 x 860), with a history of 10,000 tournaments (12,000
// entries with their re-entries, so the count line carries five-digit
// numbers) and entries of each kind of issue. Each check measures what the
// window draws: the rows in sight, each field's value against its box, the
// editor's footer against its fields, the pills and cells of the table
// against their columns, the toolbar against the filters, and with the bulk
// bar shown the list's and the editor's bottoms against the window's.
// Screenshots go to CHIPLORE_ARTIFACTS.
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { launchChiplore } from "../webdriver/chiplore.mjs";
import { waitFor } from "../webdriver/webdriver.mjs";
import { measureEditor, measureList } from "../../ui/tests/browser/adjustLayout.mjs";
import { measureAdjustBottom } from "../../ui/tests/browser/viewsLayout.mjs";
import { configure, generateHistory, pageOf, processAll, slow } from "./steps.mjs";

const scratch = mkdtempSync(join(tmpdir(), "chiplore-adjust-layout-"));
const sizes = [
  [980, 700],
  [1200, 700],
  [1320, 860],
];
const longName = "Bounty Builder $109, $100K Gtd [PKO]";
let app;
let page;
let longNameKey;

/** A summary-only entry whose buy-in is 0: made from a generated summary with a new id. */
function addUnpricedSummary(history) {
  const source = readdirSync(history.summaries).sort().at(-1);
  const text = readFileSync(join(history.summaries, source), "utf8");
  const id = /Tournament #(\d+)/.exec(text)[1];
  writeFileSync(
    join(history.summaries, source.replace(id, "3999999001")),
    text.replaceAll(id, "3999999001").replace(/^Buy-In: .*$/m, "Buy-In: $0.00/$0.00 USD"),
  );
}

before(async () => {
  const history = generateHistory(join(scratch, "history"), { tournaments: 10_000, hands: 1 });
  addUnpricedSummary(history);
  app = await launchChiplore();
  page = pageOf(app);
  await configure(page, history);
  await processAll(page);
  // The newest entries take the issues the history lacks, one of them a long
  // name; an entry as listed is a correction of itself (its other keys are left).
  const [first, second, third] = (await page.dashboard()).tournaments.filter((t) => t.buyIn > 0);
  await app.invoke("adjust_tournament", { adjustment: { ...first, name: longName, finishPosition: 12, totalPlayers: 10 } });
  longNameKey = `${first.tournamentId}:${first.entryNumber}`;
  await app.invoke("adjust_tournament", { adjustment: { ...second, finishPosition: null } });
  await app.invoke("adjust_tournament", { adjustment: { ...third, totalPlayers: null } });
  await page.tab("Adjust", ".page-adjustments");
  // All records, newest first: the issues are on the first page among complete entries.
  await page.click(".adjustment-summary-grid .hero-count:last-child");
  await page.waitFind(`.adjustment-table tr[data-key="${longNameKey}"]`);
});

after(async () => {
  if (app) await app.stop();
  rmSync(scratch, { recursive: true, force: true });
});

for (const [width, height] of sizes) {
  describe(`Adjust at ${width} x ${height}`, () => {
    before(() => page.layOut(width, height));

    it("shows at least five rows of the list, with nothing of the table or toolbar cut or overlapping", async () => {
      await app.screenshot(`adjust-layout-${width}x${height}-top`);
      await page.scrollTo(".adjustment-list-card");
      const list = await page.session.execute(measureList);
      await app.screenshot(`adjust-layout-${width}x${height}-list`);
      assert.ok(list.rows >= 5, `${list.rows} rows on the page`);
      assert.ok(list.inSight >= 5, `${list.inSight} rows in sight`);
      assert.match(list.count, /^1-100 shown \/\/ 12,?\d{3} matching \/\/ 12,?\d{3} records$/);
      for (const issue of ["Missing buy-in", "Missing field", "Missing place", "Place > field"]) assert.ok(list.pills.includes(issue), issue);
      assert.deepEqual(list.problems, []);
      // Only a window too short for the list and the editor scrolls.
      if (height >= 860) assert.equal(list.pageScrolls, false);
    });

    // The bulk bar takes the height of about one row: four rows stay in sight.
    it("keeps at least four rows in sight with two rows ticked, and at 1320 x 860 the list and the editor in the window", async () => {
      await page.scrollTo(".adjustment-list-card");
      const boxes = await page.findAll(".adjustment-table tr[data-key] .adjustment-check-cell input");
      for (const box of boxes.slice(0, 2)) await page.session.click(box);
      await page.waitText(".adjustment-bulk-count", (t) => t === "2 selected", "the bulk bar");
      const list = await page.session.execute(measureList);
      const bottom = await page.session.execute(measureAdjustBottom);
      await app.screenshot(`adjust-layout-${width}x${height}-bulk`);
      await page.click(".adjustment-bulk-bar button", "Clear");
      assert.ok(list.inSight >= 4, `${list.inSight} rows in sight`);
      assert.deepEqual(list.problems, []);
      if (height >= 860) assert.deepEqual(bottom.problems, []);
    });

    // In this order the long name's row is chosen anew at each size, so its issue takes the focus.
    for (const [which, rowKey] of [
      [
        "an entry without an issue",
        () => page.session.execute("return [...document.querySelectorAll('.adjustment-table tr[data-key]')].find((row) => row.cells[4].textContent === 'OK')?.dataset.key;"),
      ],
      ["the entry with the long name", () => longNameKey],
    ]) {
      it(`shows every field of ${which} whole and clear of the footer, which takes at most about a fifth of the editor`, async () => {
        await page.scrollTo(".adjustment-list-card");
        const key = await rowKey();
        assert.ok(key, "a row to open");
        const scrolled = () => page.session.execute("return document.querySelector('.layout-main').scrollTop;");
        const before = await scrolled();
        await page.click(`.adjustment-table tr[data-key="${key}"] .table-title`);
        await page.waitText(".adjustment-identity", (t) => t.startsWith(`#${key.split(":")[0]}`), "the entry in the editor");
        if (key === longNameKey) {
          // Its field to fix takes the focus, and the page stays on the list.
          await waitFor(() => page.session.execute("return document.activeElement?.closest('.adjustment-field')?.firstChild.textContent === 'Finish Place';"), {
            ...slow,
            what: "the focus on Finish Place",
          });
          assert.equal(await scrolled(), before);
        }
        await page.scrollTo(".adjustment-editor-card", "end");
        const editor = await page.session.execute(measureEditor);
        await app.screenshot(`adjust-layout-${width}x${height}-editor-${which.includes("long") ? "long-name" : "complete"}`);
        assert.equal(editor.fields, 15);
        assert.deepEqual(editor.problems, []);
        assert.ok(editor.footer <= editor.card * 0.22, `footer ${editor.footer} px of an editor of ${editor.card} px`);
      });
    }
  });
}
