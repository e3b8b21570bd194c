// The window's close button in the real window, pressed as a window manager
// presses it (WM_DELETE_WINDOW through close_window, since Xvfb has no window
// manager), with a typed edit in Adjust not yet saved: the page asks first,
// and the window closes only after the player's choice. Without unsaved
// edits it closes at once, and a page that does not answer does not keep it
// open. One small generated history, imported once, serves every start.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, afterEach, before, describe, it } from "node:test";

import { launchChiplore } from "../webdriver/chiplore.mjs";
import { ELEMENT, alive, sleep, waitFor } from "../webdriver/webdriver.mjs";
import { configure, generateHistory, pageOf, processAll, slow } from "./steps.mjs";

const scratch = mkdtempSync(join(tmpdir(), "chiplore-window-close-"));
const dataHome = join(scratch, "data");
const running = new Set();
const noAnswer = "the page did not answer the close in time";

/** The window's close button: what a window manager sends the window. */
function pressClose(app) {
  const program = process.env.CHIPLORE_CLOSE_WINDOW;
  if (!program) throw new Error("CHIPLORE_CLOSE_WINDOW names tests/e2e/close_window");
  execFileSync(program, [String(app.programPid)]);
}

/** Milliseconds from now until the program has ended; throws after `withinMs`. */
async function endsWithin(app, withinMs) {
  const started = Date.now();
  while (alive(app.programPid)) {
    if (Date.now() - started > withinMs) throw new Error(`the program still runs ${withinMs} ms after the close`);
    await sleep(20);
  }
  return Date.now() - started;
}

async function start() {
  const app = await launchChiplore({ dataHome });
  running.add(app);
  const page = pageOf(app);
  await page.waitFind(".nav-tab");
  return { app, page };
}

async function stop(app) {
  running.delete(app);
  await app.stop();
}

const prizeInput = async (page) => {
  const input = await page.session.execute(`
    const field = [...document.querySelectorAll(".adjustment-field")].find((f) => f.querySelector(":scope > span")?.textContent === "Prize");
    return field?.querySelector("input") ?? null;`);
  return input?.[ELEMENT] ?? null;
};

/** Adjust with every record shown; the selected entry's key. */
async function openAdjust(page) {
  await page.tab("Adjust", ".page-adjustments");
  await page.click(".adjustment-summary-grid .hero-count:last-child");
  return waitFor(() => page.session.execute(`return document.querySelector('tr[aria-selected="true"]')?.dataset.key ?? null;`), {
    ...slow,
    what: "a selected entry",
  });
}

/** Types a prize on the selected entry in Adjust, not saved; the entry's key. */
async function typeUnsavedPrize(page, prize) {
  const key = await openAdjust(page);
  const input = await waitFor(() => prizeInput(page), { ...slow, what: "the Prize field" });
  await page.clearAndType(input, prize);
  await page.waitFind(".dirty-dot");
  return key;
}

/**
 * Clicks a dialog button that closes the window: after the script has
 * returned, so that WebDriver's answer does not race the window's end.
 */
async function chooseToClose(page, label) {
  const button = await page.waitFind('[role="dialog"] button', label);
  await page.session.execute("setTimeout(() => arguments[0].click(), 50);", [{ [ELEMENT]: button }]);
}

/** Presses close, answers the Unsaved changes dialog with `label`, and waits for the program's end. */
async function closeWith(app, page, label) {
  pressClose(app);
  await chooseToClose(page, label);
  await endsWithin(app, 10_000);
  await stop(app);
}

/** A new start on the same data, with the entry stored under `key`. */
async function startWithEntry(key) {
  const started = await start();
  const entry = (await started.page.dashboard()).tournaments.find((t) => `${t.tournamentId}:${t.entryNumber}` === key);
  return { ...started, entry };
}

const dialogButtons = (page) =>
  page.session.execute(`return [...document.querySelectorAll('[role="dialog"] button')].map((b) => b.textContent.trim());`);

before(async () => {
  mkdirSync(dataHome);
  const history = generateHistory(join(scratch, "history"), { tournaments: 3, hands: 2 });
  const { app, page } = await start();
  await configure(page, history);
  await processAll(page);
  await stop(app);
});

// A failed case leaves its program running; the next one starts on the same data folder.
afterEach(async () => {
  for (const app of [...running]) await stop(app).catch(() => {});
});

after(() => {
  rmSync(scratch, { recursive: true, force: true });
});

describe("closing the window with an unsaved edit in Adjust", () => {
  it("asks; Cancel keeps the window and the edit, Discard & close closes without writing", async () => {
    const { app, page } = await start();
    const key = await typeUnsavedPrize(page, "4321.5");
    pressClose(app);
    await page.waitFind('[role="dialog"]');
    assert.deepEqual(await dialogButtons(page), ["Save & close", "Discard & close", "Cancel"]);
    await app.screenshot("window-close-asks");
    // Past the host's wait for an answer: the dialog holds the window.
    await sleep(2500);
    assert.ok(alive(app.programPid), "the window stays while the player decides");

    await page.click('[role="dialog"] button', "Cancel");
    await waitFor(async () => (await page.find('[role="dialog"]')) === null, { ...slow, what: "the dialog to close" });
    await sleep(2500);
    assert.ok(alive(app.programPid), "Cancel keeps the window");
    assert.equal(await page.property(await prizeInput(page), "value"), "4321.5");

    await closeWith(app, page, "Discard & close");

    const again = await startWithEntry(key);
    assert.notEqual(again.entry.prizeAmount, 4321.5);
    await stop(again.app);
  });

  it("Save & close writes the edit, then closes; with nothing unsaved the window closes at once", async () => {
    const { app, page } = await start();
    const key = await typeUnsavedPrize(page, "1234.5");
    await closeWith(app, page, "Save & close");

    const again = await startWithEntry(key);
    assert.equal(again.entry.prizeAmount, 1234.5);
    assert.equal(again.entry.adjusted, true);
    // The saved entry open in Adjust, nothing typed since.
    assert.equal(await openAdjust(again.page), key);
    pressClose(again.app);
    await endsWithin(again.app, 5000);
    // Closed by the page's own answer, not by the host's wait running out.
    assert.ok(!again.app.driver.log.includes(noAnswer), again.app.driver.log);
    await stop(again.app);
  });

  it("closes within about 2 s when the page does not answer", async () => {
    const { app, page } = await start();
    await typeUnsavedPrize(page, "777");
    // The page's script stalls, for longer than the test waits, once WebDriver
    // has had its answer (which waits for the page's next turn).
    await page.session.execute("setTimeout(() => { const end = Date.now() + 20000; while (Date.now() < end); }, 300);");
    await sleep(1500);
    pressClose(app);
    const ms = await endsWithin(app, 6000);
    assert.ok(ms >= 1500, `closed after ${ms} ms: before the page could answer`);
    await app.driver.waitForLog(noAnswer);
    await stop(app);
  });
});
