// The watcher through the real window when its hand-history folder goes
// away: the folder is deleted while the program runs and made again, and a
// file dropped into it afterwards still reaches Live without a click; the
// Import view's feed tells that the folder was lost, once.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { launchChiplore } from "../webdriver/chiplore.mjs";
import { sleep, waitFor } from "../webdriver/webdriver.mjs";
import { configure, dropLiveFile, generateHistory, pageOf, slow } from "./steps.mjs";

const scratch = mkdtempSync(join(tmpdir(), "chiplore-watch-"));
let app;
let page;
let history;

const shot = (name) => app.screenshot(`watch-folder-${name}`);

// The watcher's feed entries of this status that name the folder.
async function folderEvents(folder, status) {
  const { importEvents } = await page.dashboard();
  return importEvents.filter((e) => e.kind === "watcher" && e.path === folder && e.status === status);
}

before(async () => {
  history = generateHistory(join(scratch, "history"), { tournaments: 3, hands: 4 });
  app = await launchChiplore({ dataHome: join(scratch, "data") });
  page = pageOf(app);
});

after(async () => {
  if (app) {
    await shot("at-end").catch(() => {});
    await app.stop();
  }
  rmSync(scratch, { recursive: true, force: true });
});

describe("a watched folder that is deleted and made again", () => {
  it("is watched once the folders are set", async () => {
    await page.waitFind(".nav-tab.active", "Import");
    await configure(page, history);
    await waitFor(async () => (await folderEvents(history.handHistories, "ok")).length > 0, {
      ...slow,
      what: "the hand-history folder to be watched",
    });
  });

  it("is recorded as lost in the feed, then watched again", async () => {
    // The generated files go with the folder; one is kept to make live files from.
    const kept = readdirSync(history.handHistories).sort()[0];
    const text = readFileSync(join(history.handHistories, kept), "utf8");
    const watchedBefore = (await folderEvents(history.handHistories, "ok")).length;
    rmSync(history.handHistories, { recursive: true });
    mkdirSync(history.handHistories);
    const lost = await waitFor(
      async () => {
        const events = await folderEvents(history.handHistories, "error");
        return events.length > 0 ? events : null;
      },
      { ...slow, what: "the lost folder to be recorded" },
    );
    assert.equal(lost.length, 1);
    await waitFor(async () => (await folderEvents(history.handHistories, "ok")).length > watchedBefore, {
      ...slow,
      what: "the folder to be watched again",
    });
    writeFileSync(join(history.handHistories, kept), text);
  });

  it("imports a file dropped into the folder made again", async () => {
    await page.tab("Live", ".page-live");
    await sleep(1500);
    await dropLiveFile(page, history, "3999990002");
    await shot("01-live-after-new-folder");
    const lost = await folderEvents(history.handHistories, "error");
    assert.equal(lost.length, 1);
    // The feed, reloaded with the import, tells why the folder was watched again.
    await page.tab("Import", ".page-import");
    await page.waitText(".page-import", (t) => t.includes(lost[0].message), "the feed to show the lost folder");
    await shot("02-feed");
  });
});
