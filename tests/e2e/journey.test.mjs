// The whole program in its real window, driven as a user would: set-up and
// import of a generated history, the views, the watcher, corrections in
// Adjust, backup, export and restore, the redacted diagnostics and clearing,
// and a refused restore from another program's file, after which the
// program starts again on the same data.
// Screenshots of each step go to CHIPLORE_ARTIFACTS; the two timings are
// printed as name=value lines.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { launchChiplore } from "../webdriver/chiplore.mjs";
import { waitFor } from "../webdriver/webdriver.mjs";
import { configure, dropLiveFile, generateHistory, hero, pageOf, processAll, slow } from "./steps.mjs";

const scratch = mkdtempSync(join(tmpdir(), "chiplore-journey-"));
const exportPath = join(scratch, "chiplore-export.sqlite3");
// The data folder outlives one run of the program: the journey starts it again.
const dataHome = join(scratch, "data");
const figures = [];
let app;
let page;
let history;

const shot = (name) => app.screenshot(`journey-${name}`);

before(async () => {
  history = generateHistory(join(scratch, "history"));
  // Every open and save dialog answers with the export file.
  app = await launchChiplore({ dataHome, dialogPath: exportPath });
  page = pageOf(app);
});

after(async () => {
  if (app) {
    await shot("at-end").catch(() => {});
    await app.stop();
  }
  if (figures.length) {
    for (const line of figures) console.log(line);
    if (process.env.CHIPLORE_ARTIFACTS) writeFileSync(join(process.env.CHIPLORE_ARTIFACTS, "e2e-figures.txt"), `${figures.join("\n")}\n`);
  }
  rmSync(scratch, { recursive: true, force: true });
});

describe("a player's first session", () => {
  it("sets the player name and both folders in the Import view and sees the estimate", async () => {
    // A first start with nothing set up opens the Import view.
    await page.waitFind(".nav-tab.active", "Import");
    await configure(page, history);
    const files = await page.waitText(
      ".estimate-grid .retro-kpi-value",
      (t) => Number(t.replace(/,/g, "")) === history.files,
      "the estimate to count every generated file",
    );
    assert.equal(Number(files.replace(/,/g, "")), history.files);
    const config = await app.invoke("get_config");
    assert.equal(config.heroName, hero);
    assert.equal(config.handHistoryDir, history.handHistories);
    assert.equal(config.tournamentSummaryDir, history.summaries);
    await shot("01-import-setup");
  });

  it("processes the files and follows the progress to its end", async () => {
    const seconds = await processAll(page, { onStarted: () => shot("02-import-running") });
    figures.push(`e2e_import_seconds=${seconds.toFixed(2)}`);
    const dashboard = await page.dashboard();
    assert.ok(dashboard.tournaments.length >= 200, `${dashboard.tournaments.length} entries`);
    await page.waitText(".page-import .event-row", (t) => t.length > 0, "the import feed to fill");
    await shot("03-import-done");
  });

  it("shows the entries in Archive and the figures in Stats", async () => {
    await page.tab("Archive", ".page-archive");
    // Back month by month to one with play (the history ends a few days ago), then open a day.
    for (let back = 0; back < 3 && !(await page.find(".month-cal-cell.has-data")); back += 1) {
      await page.click('button[aria-label="Previous month"]');
    }
    await page.click(".month-cal-cell.has-data");
    await page.waitFind(".page-archive .archive-kpi-grid .retro-kpi-value");
    await page.waitFind(".page-archive .archive-details tbody tr");
    await shot("04-archive");
    await page.tab("Stats", ".page-stats");
    await page.waitText(".stats-hero-subtitle", (t) => /\((\d[\d,]*) tracked days\)/.test(t) && !t.includes("(0 tracked"), "tracked days in Stats");
    await shot("05-stats");
  });

  it("shows a new hand history in Live without a click", async () => {
    await page.tab("Live", ".page-live");
    const ms = await dropLiveFile(page, history, "3999990001");
    figures.push(`e2e_live_update_ms=${ms}`);
    await shot("06-live-update");
  });

  it("draws the same history after a reload, whose first dashboard carries its list of entries to be read later", async () => {
    const finished = (await page.dashboard()).tournaments.filter((t) => t.status !== "Live").length;
    await page.session.execute("window.__beforeReload = true; location.reload();");
    await waitFor(
      () => page.session.execute("return window.__beforeReload === undefined && document.querySelector('.nav-tab.active') !== null;"),
      { ...slow, what: "the reloaded page" },
    );
    await page.tab("Stats", ".page-stats");
    await page.click(".stats-tabs .btn-zine", "Query Lab");
    await page.waitText(".page-stats .table-card .table-toolbar span", (t) => / records$/.test(t) && Number(t.replace(/\D/g, "")) === finished, "every finished entry in the Query Lab");
  });
});

describe("corrections in Adjust", () => {
  let entry;
  const stored = async () =>
    (await page.dashboard()).tournaments.find((t) => t.tournamentId === entry.tournamentId && t.entryNumber === entry.entryNumber);

  before(async () => {
    const dashboard = await page.dashboard();
    entry = dashboard.tournaments.find((t) => t.status === "Finished" && t.entryNumber === 1 && t.buyIn > 0);
    assert.ok(entry, "a finished entry to correct");
    await page.tab("Adjust", ".page-adjustments");
    // The Records tile clears the filters, so every entry can be found.
    await page.click(".adjustment-summary-grid .hero-count:last-child");
    const search = await page.waitFind('input[aria-label="Search adjustments"]');
    await page.clearAndType(search, entry.tournamentId);
    await page.click(`tr[data-key="${entry.tournamentId}:1"] .table-title`);
    await page.waitText(".adjustment-identity", (t) => t.includes(`#${entry.tournamentId}`), "the entry in the editor");
  });

  it("corrects the buy-in and undoes it", async () => {
    // The first money field of the editor is the buy-in.
    const buyIn = await page.waitFind('.adjustment-groups input[step="0.01"]');
    await page.clearAndType(buyIn, "123.45");
    await page.click(".adjustment-save-actions button", "Save");
    await page.waitText(".adjustment-undo-toast", (t) => t.includes("Saved"), "the undo notice");
    assert.equal((await stored()).buyIn, 123.45);
    assert.equal((await stored()).adjusted, true);
    await shot("07-adjust-saved");
    await page.click(".adjustment-undo-toast button", "Undo");
    await page.waitText(".adjustment-save-actions .save-state", (t) => t === "Undid saved");
    assert.equal((await stored()).buyIn, entry.buyIn);
  });

  it("resets the entry to its imported summary", async () => {
    await page.click(".adjustment-save-actions button", "Reset to Imported");
    await page.waitText(".adjustment-save-actions .save-state", (t) => t === "Reset to imported");
    await waitFor(async () => (await stored()).adjusted === false, { ...slow, what: "the entry to be reset" });
    await shot("08-adjust-reset");
  });

  it("removes the entry behind its typed id", async () => {
    await page.click(".adjustment-editor-card .retro-card-header button", "Remove");
    const input = await page.waitFind('[role="dialog"] input');
    await page.clearAndType(input, entry.tournamentId);
    await shot("09-adjust-remove");
    await page.click('[role="dialog"] button', "Delete Tournament");
    await waitFor(async () => (await stored()) === undefined, { ...slow, what: "the entry to be gone" });
  });
});

describe("database maintenance", () => {
  let before;

  it("creates a backup and exports the database", async () => {
    await page.tab("Import", ".page-import");
    await page.click(".maintenance-action button", "Create Backup");
    const backup = await page.waitText(".maintenance-card-body > .save-state", (t) => t.startsWith("Database backup created: "));
    assert.ok(existsSync(backup.slice("Database backup created: ".length)), backup);
    await page.click(".maintenance-action button", "Export Database");
    await page.waitText(".maintenance-card-body > .save-state", (t) => t === `Database export created: ${exportPath}`);
    assert.ok(existsSync(exportPath));
    before = (await page.dashboard()).tournaments.length;
    await shot("10-maintenance-export");
  });

  it("clears all data behind the typed confirmation", async () => {
    await page.click(".import-actions button", "Clear Imported Data");
    const input = await page.waitFind('[role="dialog"] input[placeholder="CLEAR DATA"]');
    await page.clearAndType(input, "clear data");
    const deleteButton = await page.waitFind('[role="dialog"] button', "Delete Imported Data");
    assert.equal(await page.property(deleteButton, "disabled"), true);
    await page.clearAndType(input, "  CLEAR DATA ");
    await shot("11-clear-dialog");
    await page.session.click(deleteButton);
    await page.waitText(".maintenance-card-body > .save-state", (t) => t === "Imported data cleared. A database backup was created first.");
    const dashboard = await page.dashboard();
    assert.equal(dashboard.tournaments.length, 0);
    assert.equal(dashboard.config.heroName, hero);
  });

  it("restores the export and the data come back", async () => {
    await page.click(".maintenance-action button", "Restore Database");
    await page.waitFind('[role="alertdialog"]');
    await shot("12-restore-confirm");
    await page.click('[role="alertdialog"] button', "Restore Database");
    await page.waitText(".maintenance-card-body > .save-state", (t) => t.startsWith("Database restored. Pre-restore backup: "));
    assert.equal((await page.dashboard()).tournaments.length, before);
    await page.tab("Adjust", ".page-adjustments");
    await page.waitText(
      ".adjustment-table-toolbar",
      (t) => Number((/\/\/ ([^/]+) records/.exec(t)?.[1] ?? "").replace(/\D/g, "")) === before,
      "the restored entries in Adjust",
    );
    await shot("13-restored");
  });

  it("copies the redacted diagnostics without the player name or a folder path", async () => {
    await page.tab("Import", ".page-import");
    // Catch what the page writes to the clipboard.
    await page.session.execute(`
      window.__copied = [];
      Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText: async (text) => { window.__copied.push(text); } } });`);
    await page.click(".maintenance-action button", "Copy Support Info");
    await page.waitText(".maintenance-card-body > .save-state", (t) => t === "Redacted diagnostics copied");
    const [text] = await page.session.execute("return window.__copied;");
    assert.match(text, /Chiplore/);
    // The configured folders and the data folder; the export file lies
    // elsewhere and is named in the application log as it was chosen.
    for (const secret of [hero, history.handHistories, history.summaries, app.dataHome]) {
      assert.ok(!text.includes(secret), `the diagnostics hold ${secret}`);
    }
    await shot("14-diagnostics");
  });
});

describe("a restore from another program's file", () => {
  it("is refused, keeps every hand and entry, and the program starts again on them", async () => {
    const kept = await page.dashboard();
    assert.ok(kept.lifetime.hands > 0);
    // Tables named as ours, with nothing of ours in them; the dialog answers with it.
    rmSync(exportPath);
    execFileSync(process.env.CHIPLORE_MAKE_SQLITE, [exportPath, "CREATE TABLE hands (x); CREATE TABLE tournaments (y); INSERT INTO hands VALUES (1);"]);
    await page.tab("Import", ".page-import");
    await page.click(".maintenance-action button", "Restore Database");
    await page.waitFind('[role="alertdialog"]');
    await page.click('[role="alertdialog"] button', "Restore Database");
    await page.waitText(".maintenance-card-body > .save-state", (t) => t === "Restore failed");
    const after = await page.dashboard();
    assert.equal(after.lifetime.hands, kept.lifetime.hands);
    assert.equal(after.tournaments.length, kept.tournaments.length);
    await shot("15-restore-refused");

    await app.stop();
    app = await launchChiplore({ dataHome, dialogPath: exportPath });
    page = pageOf(app);
    const again = await page.dashboard();
    assert.equal(again.lifetime.hands, kept.lifetime.hands);
    assert.equal(again.tournaments.length, kept.tournaments.length);
    await shot("16-started-again");
  });
});
