// Steps a user takes in the real window, shared by the end-to-end journey
// and its benchmark: a generated player history, the Import view's set-up,
// a full import and a hand-history file dropped into the watched folder.
import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { ELEMENT, sleep, waitFor } from "../webdriver/webdriver.mjs";

export const hero = "Kestrel Quill";

// Generous bounds: a CI machine may have two cores and other work.
export const slow = { timeoutMs: 120_000, intervalMs: 25 };

/** Writes a made-up player's two folders with bench/gen_history. */
export function generateHistory(root, { tournaments = 200, hands = 12 } = {}) {
  const program = process.env.CHIPLORE_GEN_HISTORY;
  if (!program) throw new Error("CHIPLORE_GEN_HISTORY names bench/gen_history");
  execFileSync(program, [
    "--out", root,
    "--tournaments", String(tournaments),
    "--hands-per-tournament", String(hands),
    "--hero", hero,
    "--seed", "7",
  ]);
  const handHistories = join(root, "hand-histories");
  const summaries = join(root, "tournament-summaries");
  return {
    handHistories,
    summaries,
    files: readdirSync(handHistories).length + readdirSync(summaries).length,
  };
}

/** The page's helpers around one WebDriver session. */
export function pageOf(app) {
  const { session } = app;
  const ref = (value) => {
    if (value == null) return null;
    return value[ELEMENT];
  };
  const page = {
    session,
    // The first element matching css whose trimmed text is text (or any when text is undefined).
    async find(css, text) {
      return ref(
        await session.execute(
          `return [...document.querySelectorAll(arguments[0])].find((e) => arguments[1] === null || e.textContent.trim() === arguments[1]) ?? null;`,
          [css, text ?? null],
        ),
      );
    },
    async findAll(css) {
      return (await session.execute("return [...document.querySelectorAll(arguments[0])];", [css])).map(ref);
    },
    async waitFind(css, text, what = `${css} ${text ?? ""}`) {
      return waitFor(() => page.find(css, text), { ...slow, what });
    },
    async click(css, text) {
      const element = await page.waitFind(css, text);
      await session.click(element);
    },
    async clearAndType(element, text) {
      await session.request("POST", `/element/${element}/clear`, {});
      await session.type(element, text);
    },
    property: (element, name) => session.execute("return arguments[0][arguments[1]];", [{ [ELEMENT]: element }, name]),
    text: (css) => session.execute("return document.querySelector(arguments[0])?.textContent ?? null;", [css]),
    waitText: (css, test, what) =>
      waitFor(
        async () => {
          const text = await page.text(css);
          return text != null && test(text) ? text : null;
        },
        { ...slow, what: what ?? `${css} to read as expected` },
      ),
    async tab(label, rootCss) {
      await page.click(".nav-tab", label);
      await page.waitFind(rootCss);
    },
    // Resizes the window and waits until the page has the new size.
    async layOut(width, height) {
      await session.setWindowRect({ width, height });
      await waitFor(() => session.execute("return innerWidth === arguments[0] && innerHeight === arguments[1];", [width, height]), {
        ...slow,
        what: `the window at ${width} x ${height}`,
      });
      await sleep(300);
    },
    scrollTo: (css, block = "start") => session.execute("document.querySelector(arguments[0]).scrollIntoView({ block: arguments[1] });", [css, block]),
    dashboard: () => app.invoke("get_dashboard"),
    config: () => app.invoke("get_config"),
  };
  return page;
}

/** Types the player name and both folders in the Import view and picks All Time. */
export async function configure(page, history) {
  await page.waitFind(".page-import");
  const name = await page.waitFind('input[placeholder="Required before processing"]');
  await page.clearAndType(name, hero);
  const folders = await page.findAll(".path-row input");
  // A folder is committed when its field is left (Tab), not on each keystroke.
  await page.clearAndType(folders[0], `${history.handHistories}\uE004`);
  await page.clearAndType(folders[1], `${history.summaries}\uE004`);
  await page.click(".range-buttons button", "All Time");
  await waitFor(
    async () => {
      const config = await page.config();
      return config.heroName === hero &&
        config.handHistoryDir === history.handHistories &&
        config.tournamentSummaryDir === history.summaries
        ? config
        : null;
    },
    { ...slow, what: "the settings to be saved" },
  );
}

/** Clicks Process Now and waits for the progress panel to report the end; returns the seconds taken. */
export async function processAll(page, { onStarted } = {}) {
  const started = Date.now();
  await page.click(".import-actions button", "Process Now");
  if (onStarted) await onStarted();
  await waitFor(
    async () => {
      const state = await page.session.execute(`
        const meta = document.querySelector(".progress-meta");
        if (!meta) return null;
        const [done, total] = (meta.querySelector("span")?.textContent ?? "").replace(" files", "").split("/").map((n) => Number(n.replace(/,/g, "")));
        return { label: meta.querySelector("strong")?.textContent, done, total };`);
      return state && state.label === "Idle" && state.total > 0 && state.done === state.total ? state : null;
    },
    { ...slow, intervalMs: 50, what: "the import to finish" },
  );
  return (Date.now() - started) / 1000;
}

function zoneText(date, timeZone) {
  const parts = Object.fromEntries(
    new Intl.DateTimeFormat("en-US", {
      timeZone,
      hourCycle: "h23",
      year: "numeric",
      month: "2-digit",
      day: "2-digit",
      hour: "2-digit",
      minute: "2-digit",
      second: "2-digit",
    })
      .formatToParts(date)
      .map((p) => [p.type, p.value]),
  );
  return `${parts.year}/${parts.month}/${parts.day} ${parts.hour}:${parts.minute}:${parts.second}`;
}

/**
 * A hand-history file of a tournament being played now: a generated file
 * with a new tournament id, new hand numbers and its hands in the last minutes.
 */
export function liveHandHistory(history, tournamentId) {
  const source = readdirSync(history.handHistories).sort()[0];
  const text = readFileSync(join(history.handHistories, source), "utf8");
  const oldId = /Tournament #(\d+)/.exec(text)[1];
  const stamps = [...text.matchAll(/\d{4}\/\d{2}\/\d{2} \d{2}:\d{2}:\d{2} CET \[[^\]]+ ET\]/g)];
  let hand = 0;
  const now = Date.now();
  const body = text
    .replaceAll(oldId, tournamentId)
    .replace(/PokerStars Hand #\d+:/g, () => `PokerStars Hand #${9_900_000_000_00 + Number(tournamentId.slice(-4)) * 100 + hand++}:`)
    .replace(/\d{4}\/\d{2}\/\d{2} \d{2}:\d{2}:\d{2} CET \[[^\]]+ ET\]/g, (() => {
      let i = 0;
      return () => {
        const at = new Date(now - (stamps.length - i++) * 20_000);
        return `${zoneText(at, "Europe/Paris")} CET [${zoneText(at, "America/New_York")} ET]`;
      };
    })());
  const name = source.replace(oldId, tournamentId).replace(/^HH\d{8}/, `HH${zoneText(new Date(now), "America/New_York").slice(0, 10).replaceAll("/", "")}`);
  return { name, body };
}

/** Writes the file into the watched folder and waits for Live to show one more live entry; returns the milliseconds. */
export async function dropLiveFile(page, history, tournamentId) {
  const before = await page.session.execute("return document.querySelectorAll('.page-live .tournament-card.live').length;");
  const file = liveHandHistory(history, tournamentId);
  const dir = history.handHistories;
  mkdirSync(dir, { recursive: true });
  const started = Date.now();
  writeFileSync(join(dir, file.name), file.body);
  await waitFor(
    () => page.session.execute("return document.querySelectorAll('.page-live .tournament-card.live').length > arguments[0];", [before]),
    { ...slow, intervalMs: 10, what: "Live to show the new tournament" },
  );
  return Date.now() - started;
}

/** WebDriver's codes of the keys the tests press. */
export const Key = {
  Tab: "\uE004",
  Enter: "\uE007",
  Shift: "\uE008",
  Escape: "\uE00C",
  Space: "\uE00D",
  ArrowLeft: "\uE012",
  ArrowUp: "\uE013",
  ArrowRight: "\uE014",
  ArrowDown: "\uE015",
};

/** Presses keys (each a key or a [modifier, key] chord) as the keyboard does, one after another. */
export async function pressKeys(page, ...strokes) {
  const actions = [];
  for (const stroke of strokes) {
    const [modifier, key] = Array.isArray(stroke) ? stroke : [null, stroke];
    if (modifier) actions.push({ type: "keyDown", value: modifier });
    actions.push({ type: "keyDown", value: key }, { type: "keyUp", value: key });
    if (modifier) actions.push({ type: "keyUp", value: modifier });
  }
  await page.session.request("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
  await page.session.request("DELETE", "/actions");
}
