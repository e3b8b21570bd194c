// The Live view's detail dialog driven by the keyboard in the real window:
// real key events through WebDriver's actions. While the dialog is open the
// focus stays in it, whatever Tab, Shift+Tab or a click on its text does, no
// key reaches the tab bar or the theme button behind it, and Escape gives
// the focus back to the card that opened it. At the window's smallest size
// the page behind is taller than the window: no key scrolls it either.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { launchChiplore } from "../webdriver/chiplore.mjs";
import { sleep, waitFor } from "../webdriver/webdriver.mjs";
import { Key, configure, dropLiveFile, generateHistory, pageOf, pressKeys, processAll, slow } from "./steps.mjs";

const scratch = mkdtempSync(join(tmpdir(), "chiplore-live-dialog-"));
let app;
let page;

const card = ".page-live .tournament-card.live";

/** Where the focus is, whether the dialog is open, and what the page behind shows. */
const state = () =>
  page.session.execute(`
    const active = document.activeElement;
    const dialog = document.querySelector('[role="dialog"]');
    return {
      open: dialog !== null,
      focus: active === document.querySelector(arguments[0])
        ? "card"
        : dialog?.contains(active) ? "dialog" : (active?.className || active?.tagName || null),
      theme: document.documentElement.dataset.theme ?? null,
      tab: document.querySelector(".nav-tab.active")?.textContent.trim() ?? null,
      scrolled: Math.round(document.scrollingElement.scrollTop),
    };`, [card]);

const waitState = (test, what) =>
  waitFor(async () => {
    const s = await state();
    return test(s) ? s : null;
  }, { ...slow, what });

before(async () => {
  const dataHome = join(scratch, "data");
  mkdirSync(dataHome);
  const history = generateHistory(join(scratch, "history"), { tournaments: 3, hands: 2 });
  app = await launchChiplore({ dataHome });
  page = pageOf(app);
  await configure(page, history);
  await processAll(page);
  await page.tab("Live", ".page-live");
  await dropLiveFile(page, history, "3999990044");
  await page.layOut(980, 700);
});

after(async () => {
  await app?.stop();
  rmSync(scratch, { recursive: true, force: true });
});

describe("the Live view's detail dialog", () => {
  it("keeps the keyboard while open and gives the focus back to its card", async () => {
    const behind = await state();
    const room = await page.session.execute("const root = document.scrollingElement; return root.scrollHeight - root.clientHeight;");
    assert.ok(room > 100, `the page behind can scroll (${room} px)`);
    await page.session.execute("document.querySelector(arguments[0]).focus();", [card]);
    await pressKeys(page, Key.Enter);
    await waitState((s) => s.open && s.focus === "dialog", "Enter on the card to open its dialog with the focus in it");

    const strokes = [...Array(10).fill(Key.Tab), ...Array(4).fill([Key.Shift, Key.Tab])];
    for (const [i, stroke] of strokes.entries()) {
      await pressKeys(page, stroke);
      const s = await state();
      assert.deepEqual(s, { ...behind, open: true, focus: "dialog" }, `${Array.isArray(stroke) ? "Shift+Tab" : "Tab"} (press ${i + 1})`);
    }
    await app.screenshot("live-dialog-after-tabs");

    // A click on the dialog's text keeps the focus in it; keys pressed then act on nothing behind.
    await page.click('[role="dialog"] .retro-kpi-label');
    await pressKeys(page, Key.Enter, Key.Space, Key.ArrowDown);
    await sleep(500); // a scroll by key is animated
    assert.deepEqual(await state(), { ...behind, open: true, focus: "dialog" }, "keys after a click on the dialog's text");
    await app.screenshot("live-dialog-after-click");

    // Tab leads to its CLOSE button, whose Enter closes it.
    await pressKeys(page, Key.Tab);
    assert.equal(await page.session.execute('return document.activeElement?.textContent.trim() ?? null;'), "CLOSE");
    await pressKeys(page, Key.Enter);
    assert.deepEqual(await waitState((s) => !s.open, "CLOSE to close the dialog"), { ...behind, open: false, focus: "card" });

    // Space opens it again; Escape closes it and gives the focus back to the card.
    await pressKeys(page, Key.Space);
    await waitState((s) => s.open && s.focus === "dialog", "Space on the card to open its dialog");
    await pressKeys(page, Key.Escape);
    assert.deepEqual(await waitState((s) => !s.open, "Escape to close the dialog"), { ...behind, open: false, focus: "card" });
  });
});
