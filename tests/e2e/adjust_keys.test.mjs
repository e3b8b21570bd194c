// The Adjust view driven by the keyboard in the real window at its first
// size (1320 x 860), with a history of 10,000 tournaments: real key events
// through WebDriver's actions, checked against what the window draws and
// what the database holds. The arrow keys move the selection along the
// list and never into a field (the field to fix is only marked), the list
// keeps the selected row whole in its box, and the Unsaved changes dialog
// holds the keyboard until it is answered. In the number and date fields and
// the selects the arrows move along the list too and step no value; the keys
// act at once after a save by a click or by Enter; and the Undo notice lies
// over no control at the window's smallest, first and a full-HD size.
// Screenshots of the X screen go to CHIPLORE_ARTIFACTS.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { launchChiplore } from "../webdriver/chiplore.mjs";
import { ELEMENT, sleep, waitFor } from "../webdriver/webdriver.mjs";
import { Key, configure, generateHistory, pageOf, processAll, pressKeys, slow } from "./steps.mjs";

const scratch = mkdtempSync(join(tmpdir(), "chiplore-adjust-keys-"));
const artifacts = process.env.CHIPLORE_ARTIFACTS ?? join(tmpdir(), "chiplore-webdriver-artifacts");
let app;
let page;
let keys; // the first rows of the list, in its order
let issues; // key -> the stored entry given an issue

// A key's effect shows within a frame or two; a wait this long means it had none.
const keyWait = { ...slow, timeoutMs: 30_000 };

/** Presses keys (each a key or a [modifier, key] chord) in the window, one after another. */
const press = (...strokes) => pressKeys(page, ...strokes);

/** A PNG of the X screen: WebDriver's own screenshot can stop answering. */
function screenshot(name) {
  mkdirSync(artifacts, { recursive: true });
  try {
    execFileSync("import", ["-window", "root", join(artifacts, `${name}.png`)], { timeout: 15_000, stdio: "ignore" });
  } catch (error) {
    process.stderr.write(`screenshot ${name}: ${error.message}\n`);
  }
}

/** Where the selection and the focus are, and whether the selected row shows whole below the box's header. */
const state = () =>
  page.session.execute(`
    const box = document.querySelector(".adjustment-table-scroll");
    const row = box.querySelector("tbody tr[aria-selected=true]");
    const active = document.activeElement;
    const dialog = document.querySelector("[role=dialog]");
    const target = document.querySelector(".adjustment-field.issue-target");
    const inner = box.getBoundingClientRect();
    const top = inner.top + box.clientTop + box.querySelector("thead").getBoundingClientRect().height;
    const bottom = inner.top + box.clientTop + box.clientHeight;
    const at = row?.getBoundingClientRect();
    const editor = document.querySelector(".adjustment-editor")?.getBoundingClientRect();
    const field = target?.querySelector("input")?.getBoundingClientRect();
    return {
      selected: row?.dataset.key ?? null,
      whole: at != null && at.top >= top - 0.5 && at.bottom <= bottom + 0.5,
      where: at == null ? null : [Math.round(at.top - top), Math.round(at.bottom - top), Math.round(bottom - top)],
      focus: active === row ? "selected row" : active?.closest("[role=dialog]") ? "dialog" : (active?.tagName ?? null),
      activeKey: active?.dataset?.key ?? null,
      dialog: dialog?.textContent ?? null,
      target: target?.firstChild.textContent ?? null,
      targetInView: field != null && editor != null && field.top >= editor.top && field.bottom <= editor.bottom,
      count: document.querySelector(".adjustment-table-toolbar .table-sub")?.textContent ?? null,
    };`);

/** The stored entries of the keys. */
async function stored(list) {
  const rows = (await page.dashboard()).tournaments;
  return list.map((key) => rows.find((t) => `${t.tournamentId}:${t.entryNumber}` === key));
}

const rowCss = (key) => `.adjustment-table tr[data-key="${key}"]`;

async function clickRow(key) {
  await page.click(`${rowCss(key)} .table-title`);
  await waitFor(async () => (await state()).selected === key, { ...slow, what: `${key} selected` });
}

/** The keys of the list's first n rows, read from the rows drawn as the box is scrolled down; the box is then back at its top. */
async function firstKeys(n) {
  const found = [];
  const scrollBox = (top) => page.session.execute("document.querySelector('.adjustment-table-scroll').scrollTop = arguments[0];", [top]);
  for (let top = 0; found.length < n; top += 150) {
    assert.ok(top < 5000, "the list's first rows drawn");
    await scrollBox(top);
    await sleep(100);
    const drawn = await page.session.execute("return [...document.querySelectorAll('.adjustment-table tbody tr[data-key]')].map((row) => row.dataset.key);");
    for (const key of drawn) if (!found.includes(key)) found.push(key);
  }
  await scrollBox(0);
  await sleep(100);
  return found.slice(0, n);
}

before(async () => {
  const history = generateHistory(join(scratch, "history"), { tournaments: 10_000, hands: 1 });
  app = await launchChiplore();
  page = pageOf(app);
  await configure(page, history);
  await processAll(page);
  await page.tab("Adjust", ".page-adjustments");
  // All records, newest first.
  await page.click(".adjustment-summary-grid .hero-count:last-child");
  await page.waitText(".adjustment-table-toolbar .table-sub", (t) => t.startsWith("1-100 shown"), "all records listed");
  keys = await firstKeys(24);
  // Two entries a few rows down get an issue whose field is a number input:
  // a place beyond the field, and no place.
  const [placeBeyond, noPlace] = await stored([keys[4], keys[9]]);
  await app.invoke("adjust_tournament", { adjustment: { ...placeBeyond, finishPosition: 265, totalPlayers: 200 } });
  await app.invoke("adjust_tournament", { adjustment: { ...noPlace, finishPosition: null } });
  await waitFor(
    () => page.session.execute("return document.querySelector(arguments[0])?.cells[4].textContent === 'Place > field';", [rowCss(keys[4])]),
    { ...slow, what: "the issues listed" },
  );
  issues = Object.fromEntries((await stored([keys[4], keys[9]])).map((entry, i) => [keys[[4, 9][i]], entry]));
});

after(async () => {
  if (app) await app.stop();
  rmSync(scratch, { recursive: true, force: true });
});

describe("Adjust with the keyboard at 1320 x 860", () => {
  it("moves the selection with ArrowDown and ArrowUp past entries with issues, the row whole in its box and the focus in the list, writing nothing", async () => {
    await clickRow(keys[0]);
    for (let step = 1; step <= 12; step += 1) {
      const expected = await page.session.execute(
        "const row = document.querySelector(arguments[0]); return row?.nextElementSibling?.dataset.key ?? row?.nextElementSibling?.nextElementSibling?.dataset.key ?? null;",
        [rowCss((await state()).selected)],
      );
      await press(Key.ArrowDown);
      const now = await waitFor(async () => {
        const s = await state();
        return s.selected === expected ? s : null;
      }, { ...slow, what: `ArrowDown ${step} to select ${expected}` });
      assert.equal(now.focus, "selected row", `after ArrowDown ${step} the focus is on ${now.focus}`);
      assert.ok(now.whole, `after ArrowDown ${step} the selected row is at ${now.where} of its box`);
      if (issues[now.selected]) {
        // The field to fix is marked and in view in the editor, without the focus.
        const shown = await waitFor(async () => {
          const s = await state();
          return s.target === "Finish Place" && s.targetInView ? s : null;
        }, { ...slow, what: `Finish Place marked for ${now.selected}` });
        assert.equal(shown.focus, "selected row");
        screenshot(`adjust-keys-issue-${step}`);
      }
    }
    assert.equal((await state()).selected, keys[12]);
    await press(Key.ArrowUp, Key.ArrowUp, Key.ArrowUp);
    const back = await waitFor(async () => {
      const s = await state();
      return s.selected === keys[9] ? s : null;
    }, { ...slow, what: "three rows back up" });
    assert.equal(back.focus, "selected row");
    assert.ok(back.whole, `the selected row at ${back.where}`);
    // Enter on the row opens it; nothing typed, nothing written.
    await press(Key.Enter, Key.ArrowDown, Key.Enter);
    await waitFor(async () => (await state()).selected === keys[10], { ...slow, what: "one row on" });
    assert.deepEqual(await stored(Object.keys(issues)), Object.values(issues));
  });

  it("keeps the selection whole in its box across the page's end, after the last row shown and after Save & Next", async () => {
    // The last rows of the page, scrolled to the bottom of the box.
    await page.session.execute("const box = document.querySelector('.adjustment-table-scroll'); box.scrollTop = box.scrollHeight;");
    const last = await waitFor(
      // The page's last row is drawn when no blank row stands after it.
      () => page.session.execute("const body = document.querySelector('.adjustment-table tbody'); const rows = [...body.querySelectorAll('tr[data-key]')]; return body.lastElementChild.dataset.key != null && rows.length > 3 ? rows.slice(-3).map((r) => r.dataset.key) : null;"),
      { ...slow, what: "the page's last rows drawn" },
    );
    await clickRow(last[0]);
    const seen = new Set([last[0]]);
    for (let step = 1; step <= 5; step += 1) {
      const before = (await state()).selected;
      await press(Key.ArrowDown);
      const now = await waitFor(async () => {
        const s = await state();
        return s.selected !== before && s.selected != null ? s : null;
      }, { ...slow, what: `ArrowDown ${step} across the page's end` });
      assert.ok(!seen.has(now.selected), `ArrowDown ${step} went back to ${now.selected}`);
      seen.add(now.selected);
      assert.equal(now.focus, "selected row", `after ArrowDown ${step} the focus is on ${now.focus}`);
      assert.ok(now.whole, `after ArrowDown ${step} the selected row is at ${now.where} of its box`);
    }
    assert.match((await state()).count, /^101-200 shown/);

    // A row cut by the box's bottom edge, then Save & Next: the next row shows whole.
    const next = await page.session.execute(`
      const box = document.querySelector(".adjustment-table-scroll");
      const rows = [...box.querySelectorAll("tbody tr[data-key]")];
      const bottom = box.getBoundingClientRect().top + box.clientTop + box.clientHeight;
      const at = rows.findIndex((r) => r.getBoundingClientRect().bottom > bottom - 4);
      box.scrollTop += rows[at].getBoundingClientRect().bottom - bottom;
      return [rows[at].dataset.key, rows[at + 1].dataset.key];`);
    await clickRow(next[0]);
    await page.click(".adjustment-save-actions button", "Save & Next");
    const after = await waitFor(async () => {
      const s = await state();
      return s.selected === next[1] ? s : null;
    }, { ...slow, what: "Save & Next to select the next row" });
    screenshot("adjust-keys-save-next");
    assert.ok(after.whole, `after Save & Next the selected row is at ${after.where} of its box`);
  });

  it("holds the keyboard in the Unsaved changes dialog and switches to the entry first asked for", async () => {
    const [a, b] = [keys[1], keys[2]];
    const [storedA] = await stored([a]);
    await page.click(".adjustment-page-actions button", "Previous");
    await page.waitText(".adjustment-table-toolbar .table-sub", (t) => t.startsWith("1-100 shown"), "the first page");
    await page.session.execute("document.querySelector('.adjustment-table-scroll').scrollTop = 0;");
    await clickRow(a);
    const fee = await page.waitFind(".adjustment-field", "Fee");
    const input = await page.session.execute("return arguments[0].querySelector('input');", [{ "element-6066-11e4-a52e-4f735466cecf": fee }]);
    await page.clearAndType(input["element-6066-11e4-a52e-4f735466cecf"], "7");
    await page.waitFind(".dirty-dot");
    // Back on the row, whose focus the dialog must give back.
    await clickRow(a);
    assert.equal((await state()).focus, "selected row");
    await press(Key.ArrowDown);
    const open = await waitFor(async () => {
      const s = await state();
      return s.dialog != null ? s : null;
    }, { ...slow, what: "the Unsaved changes dialog" });
    screenshot("adjust-keys-dialog");
    assert.equal(open.focus, "dialog", "the focus moves into the dialog");
    for (const stroke of [Key.Tab, Key.Tab, Key.Tab, Key.Tab, [Key.Shift, Key.Tab], [Key.Shift, Key.Tab], [Key.Shift, Key.Tab]]) {
      await press(stroke);
      assert.equal((await state()).focus, "dialog", "Tab and Shift+Tab stay in the dialog");
    }
    // Keys behind it do nothing: the selection stays and no other entry is asked for.
    await press(Key.ArrowDown, Key.ArrowDown, Key.ArrowDown);
    assert.equal((await state()).selected, a);
    await press(Key.Escape);
    const cancelled = await waitFor(async () => {
      const s = await state();
      return s.dialog == null ? s : null;
    }, { ...slow, what: "Escape to close the dialog" });
    assert.equal(cancelled.selected, a);
    assert.equal(cancelled.focus, "selected row", "the focus is back on the row");
    assert.ok(await page.find(".dirty-dot"), "the edit stays after Cancel");

    // Asked again for the next row; ArrowDown in the dialog does not change which.
    await press(Key.ArrowDown);
    await waitFor(async () => (await state()).dialog != null, { ...slow, what: "the dialog again" });
    await press(Key.ArrowDown, Key.ArrowDown, Key.ArrowDown);
    // The focus starts on Save & switch; Tab goes to Discard & switch.
    await press(Key.Tab);
    assert.equal(await page.session.execute("return document.activeElement.textContent;"), "Discard & switch");
    await press(Key.Enter);
    const switched = await waitFor(async () => {
      const s = await state();
      return s.dialog == null && s.selected !== a ? s : null;
    }, { ...slow, what: "Discard & switch" });
    assert.equal(switched.selected, b);
    assert.deepEqual(await stored([a]), [storedA]);
  });
  it("goes on from the selected row with ArrowDown after the wheel scrolled the list away from it", async () => {
    await page.session.execute("document.querySelector('.adjustment-table-scroll').scrollTop = 0;");
    await clickRow(keys[0]);
    const box = await page.find(".adjustment-table-scroll");
    await page.session.request("POST", "/actions", {
      actions: [{ type: "wheel", id: "wheel", actions: [{ type: "scroll", x: 0, y: 0, deltaX: 0, deltaY: 2500, origin: { [ELEMENT]: box } }] }],
    });
    await page.session.request("DELETE", "/actions");
    await waitFor(async () => !(await state()).whole, { ...slow, what: "the selected row scrolled out of view" });
    for (const [step, key] of [keys[1], keys[2], keys[3]].entries()) {
      await press(Key.ArrowDown);
      const now = await waitFor(async () => {
        const s = await state();
        return s.selected === key ? s : null;
      }, { ...slow, what: `ArrowDown ${step + 1} after the wheel to select ${key}` });
      assert.equal(now.focus, "selected row", `after ArrowDown ${step + 1} the focus is on ${now.focus}`);
      assert.ok(now.whole, `after ArrowDown ${step + 1} the selected row is at ${now.where} of its box`);
    }
  });
});

/** The editor's control under the caption label, else the list's. */
async function control(label) {
  const found = await page.session.execute(
    "const by = (css) => [...document.querySelectorAll(css)].find((l) => l.firstChild.textContent === arguments[0]); return (by('.adjustment-field') ?? by('.adjustment-filter-field'))?.querySelector('input, select') ?? null;",
    [label],
  );
  assert.ok(found, `the ${label} control`);
  return found[ELEMENT];
}

const valueOf = async (label) => page.property(await control(label), "value");
const focusedCaption = () => page.session.execute("return document.activeElement?.closest('.adjustment-field, .adjustment-filter-field')?.firstChild.textContent ?? null;");

/** Presses one key and waits for the selection to reach key. */
async function pressTo(stroke, key, what) {
  await press(stroke);
  return waitFor(async () => {
    const s = await state();
    return s.selected === key ? s : null;
  }, { ...keyWait, what: `${what} to select ${key}` });
}

/** Scrolls the list down from its top until the row of key is drawn, then clicks it. */
async function openRow(key) {
  for (let top = 0; ; top += 150) {
    assert.ok(top < 5000, `the row of ${key} drawn`);
    const drawn = await page.session.execute(
      "const box = document.querySelector('.adjustment-table-scroll'); box.scrollTop = arguments[1]; const row = box.querySelector(arguments[0]); row?.scrollIntoView({ block: 'center' }); return row != null;",
      [rowCss(key), top],
    );
    if (drawn) break;
    await sleep(100);
  }
  await clickRow(key);
}

describe("Arrow keys in the number fields and selects at 1320 x 860", () => {
  it("move the selection from Finish Place, given the focus by a click on an entry whose place is beyond its field, and step no place", async () => {
    const before = await stored(keys.slice(4, 7));
    await openRow(keys[4]);
    await waitFor(async () => (await focusedCaption()) === "Finish Place", { ...slow, what: "the focus in Finish Place" });
    for (const [step, stroke, key] of [[1, Key.ArrowDown, keys[5]], [2, Key.ArrowDown, keys[6]], [3, Key.ArrowUp, keys[5]]]) {
      await pressTo(stroke, key, `arrow ${step} from Finish Place`);
      assert.equal(await focusedCaption(), "Finish Place", `after arrow ${step} the focus stays where the arrows act`);
    }
    assert.equal(await valueOf("Finish Place"), String(before[1].finishPosition ?? ""));
    // The wheel over the focused field scrolls and leaves its value alone.
    const place = await control("Finish Place");
    await page.session.request("POST", "/actions", {
      actions: [{ type: "wheel", id: "wheel", actions: [{ type: "scroll", x: 0, y: 0, deltaX: 0, deltaY: 300, origin: { [ELEMENT]: place } }] }],
    });
    await page.session.request("DELETE", "/actions");
    await sleep(300);
    assert.equal(await valueOf("Finish Place"), String(before[1].finishPosition ?? ""));
    await pressTo(Key.Enter, keys[6], "Enter without edits");
    assert.deepEqual(await stored(keys.slice(4, 7)), before, "nothing written");
  });

  for (const [label, typed, field, value, row] of [
    ["Prize", "12.5", "prizeAmount", 12.5, 1],
    ["KO Count", "3", "bountyCount", 3, 7],
  ]) {
    it(`keep ${typed} typed into ${label} through ArrowDown and ArrowUp, which ask before moving, and Enter saves ${typed}`, async () => {
      await openRow(keys[row]);
      const input = await control(label);
      await page.session.click(input);
      await page.clearAndType(input, typed);
      await page.waitFind(".dirty-dot");
      for (const stroke of [Key.ArrowDown, Key.ArrowUp]) {
        await press(stroke);
        await waitFor(async () => (await state()).dialog != null, { ...keyWait, what: "the Unsaved changes dialog" });
        await press(Key.Escape);
        const back = await waitFor(async () => {
          const s = await state();
          return s.dialog == null ? s : null;
        }, { ...keyWait, what: "the dialog closed" });
        assert.equal(back.selected, keys[row]);
        assert.equal(await focusedCaption(), label, "the focus is back in the field");
        assert.equal(await valueOf(label), typed);
      }
      await pressTo(Key.Enter, keys[row + 1], "Enter");
      const [saved] = await stored([keys[row]]);
      assert.equal(saved[field], value);
    });
  }

  for (const [label, row, what] of [
    ["Status", 10, "the Status select"],
    ["Rows", 2, "the Rows select"],
    ["End Time", 13, "the End Time field"],
  ]) {
    it(`move the selection from ${what} and leave its value`, async () => {
      const before = await stored([keys[row], keys[row + 1]]);
      await openRow(keys[row]);
      await page.session.execute("arguments[0].focus();", [{ [ELEMENT]: await control(label) }]);
      const value = await valueOf(label);
      await pressTo(Key.ArrowDown, keys[row + 1], `ArrowDown in ${label}`);
      const moved = await valueOf(label);
      if (label === "Status") assert.equal(moved, before[1].status);
      if (label === "Rows") assert.equal(moved, value);
      // Sideways the arrows change no choice (a date field's go from part to part).
      await press(Key.ArrowRight, Key.ArrowLeft, Key.ArrowRight);
      await sleep(300);
      assert.equal(await valueOf(label), moved);
      await pressTo(Key.ArrowUp, keys[row], `ArrowUp in ${label}`);
      assert.equal(await valueOf(label), value);
      assert.equal(await focusedCaption(), label);
      assert.equal(await page.find(".dirty-dot"), null);
      assert.match((await state()).count, /^1-100 shown/);
      assert.deepEqual(await stored([keys[row], keys[row + 1]]), before);
    });
  }
});

describe("The keys after a save at 1320 x 860", () => {
  for (const [how, row, save, advances] of [
    ["a click on Save", 12, () => page.click(".adjustment-save-actions button", "Save"), false],
    ["a click on Save & Next", 15, () => page.click(".adjustment-save-actions button", "Save & Next"), true],
    ["Enter in the field", 19, () => press(Key.Enter), true],
  ]) {
    it(`act at once after ${how}: ArrowDown moves on and Enter saves and jumps to the next`, async () => {
      await openRow(keys[row]);
      const fee = await control("Fee");
      await page.session.click(fee);
      const typed = `${row}.25`;
      await page.clearAndType(fee, typed);
      await page.waitFind(".dirty-dot");
      await save();
      let at = advances ? row + 1 : row;
      await waitFor(async () => {
        const s = await state();
        return s.selected === keys[at] && (await page.find(".dirty-dot")) == null ? s : null;
      }, { ...slow, what: `saved after ${how}` });
      const [saved] = await stored([keys[row]]);
      assert.equal(saved.fee, Number(typed));
      at += 1;
      await pressTo(Key.ArrowDown, keys[at], `ArrowDown after ${how}`);
      at += 1;
      await pressTo(Key.Enter, keys[at], `Enter after ${how}`);
    });
  }
});

/** The controls of the view that lie under the Undo notice: what the pointer hits over the notice's box with the notice out of the way. */
const underNotice = () =>
  page.session.execute(`
    const notice = document.querySelector(".adjustment-undo-toast");
    if (notice == null) return null;
    const box = notice.getBoundingClientRect();
    notice.style.visibility = "hidden";
    const hits = new Set();
    for (let y = box.top + 1; y < box.bottom; y += 3) {
      for (let x = box.left + 1; x < box.right; x += 3) {
        const hit = document.elementFromPoint(x, y)?.closest("button, input, select, textarea, a, label, [tabindex]");
        if (hit != null && hit.closest(".page-adjustments") != null) hits.add(hit.tagName + " " + hit.textContent.trim().slice(0, 30));
      }
    }
    notice.style.visibility = "";
    return [...hits];`);

describe("The Undo notice", () => {
  after(() => page.layOut(1320, 860));

  for (const [width, height] of [
    [980, 700],
    [1320, 860],
    [1920, 1080],
  ]) {
    it(`covers no control of the view at ${width} x ${height}, on the list's second page, with its text and buttons`, async () => {
      await page.layOut(width, height);
      if ((await page.find(".adjustment-undo-toast")) == null) {
        const fee = await control("Fee");
        await page.clearAndType(fee, "4.5");
        await page.click(".adjustment-save-actions button", "Save");
      }
      const notice = await page.waitFind(".adjustment-undo-toast");
      if ((await state()).count.startsWith("1-100 shown")) {
        await page.click(".adjustment-page-actions button", "Next");
        await page.waitText(".adjustment-table-toolbar .table-sub", (t) => t.startsWith("101-200 shown"), "the second page");
      }
      for (const end of ["top", "bottom"]) {
        await page.session.execute(
          "const main = document.querySelector('.layout-main'); main.scrollTop = arguments[0] === 'top' ? 0 : main.scrollHeight;",
          [end],
        );
        await sleep(200);
        screenshot(`adjust-undo-${width}x${height}-${end}`);
        assert.deepEqual(await underNotice(), [], `under the notice with the page at its ${end}`);
      }
      const text = await page.property(notice, "textContent");
      assert.match(text, /^(Saved|Set .*|Marked .*)Undo$/);
      assert.ok(await page.find(".adjustment-undo-toast .adjustment-undo-dismiss[aria-label=Dismiss]"));
    });
  }
});
