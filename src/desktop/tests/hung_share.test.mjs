// The real program with its hand-history folder on a share that stops
// answering (served by test_share, a process of its own): a summary dropped
// into the other folder is stored within 5 s, a saved configuration is
// answered, and SIGTERM ends the program within 5 s, though threads of it
// wait on the share; with a share whose folder answers and whose files do
// not, SIGTERM ends it within 5 s also while the main thread waits there,
// and the hands it stored are there at the next start.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { after, before, it } from "node:test";

import { launchChiplore } from "../../../tests/webdriver/chiplore.mjs";
import { alive, sleep, waitFor } from "../../../tests/webdriver/webdriver.mjs";

const scratch = mkdtempSync(join(tmpdir(), "chiplore-hung-share-"));
const backing = join(scratch, "backing");
const share = join(scratch, "share");
const summaries = join(scratch, "summaries");
let server;
let notMounted;
let app;

// Gone, or a zombie its parent has not collected yet.
function ended(pid) {
  if (!alive(pid)) return true;
  try {
    return readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].startsWith("Z");
  } catch {
    return true;
  }
}

const summaryText = (tournament) =>
  `PokerStars Tournament #${tournament}, No Limit Hold'em\n` +
  "Buy-In: $10.00/$1.00 USD\n180 players\nTotal Prize Pool: $1800.00 USD\n" +
  "Tournament started 2024/01/15 18:30:00 CET [2024/01/15 12:30:00 ET]\n" +
  "  1: Someone (Germany), $400.00 (22.22%)\n  12: Hero (Canada),\nYou finished in 12th place.\n" +
  "Tournament finished 2024/01/15 22:00:00 CET [2024/01/15 16:00:00 ET]\n";

async function summaryStored(path) {
  const { importEvents } = await app.invoke("get_dashboard");
  return importEvents.some((e) => e.kind === "tournament_summary" && e.path === path && e.status === "ok");
}

// The program's configuration with its hand-history folder on the share.
async function shareConfig(program, { watcherEnabled }) {
  const stored = await program.invoke("get_config");
  return { ...stored, heroName: "Hero", handHistoryDir: share, tournamentSummaryDir: summaries, watcherEnabled };
}

before(async () => {
  for (const dir of [backing, share, summaries]) mkdirSync(dir, { recursive: true });
  const binary = process.env.CHIPLORE_TEST_SHARE;
  assert.ok(binary, "CHIPLORE_TEST_SHARE names the test share program");
  server = spawn(binary, [backing, share], { stdio: ["pipe", "pipe", "inherit"] });
  const [line] = await once(createInterface({ input: server.stdout }), "line");
  if (line !== "mounted") notMounted = line;
});

after(async () => {
  if (app) await app.stop();
  if (server && server.exitCode === null) {
    server.kill("SIGUSR2");
    server.kill("SIGTERM");
    await Promise.race([once(server, "exit"), sleep(5000)]);
  }
  rmSync(scratch, { recursive: true, force: true });
});

it("a share that stops answering holds up neither the other folder, nor a command, nor the end", async (t) => {
  if (notMounted) return t.skip(`cannot mount a share here (${notMounted})`);
  app = await launchChiplore({ dataHome: join(scratch, "data") });
  const config = await shareConfig(app, { watcherEnabled: true });
  await app.invoke("save_config", { config });

  server.kill("SIGUSR1"); // the share stops answering
  await sleep(2500); // past the watcher's next look at its folders' paths

  const first = join(summaries, "s1.txt");
  writeFileSync(first, summaryText(900001));
  let start = Date.now();
  await waitFor(() => summaryStored(first), { timeoutMs: 20000, what: "the summary beside the hung share" });
  assert.ok(Date.now() - start < 5000, `the summary took ${Date.now() - start} ms`);

  start = Date.now();
  await app.invoke("save_config", { config });
  assert.ok(Date.now() - start < 5000, `save_config took ${Date.now() - start} ms`);

  const pid = app.programPid;
  start = Date.now();
  process.kill(pid, "SIGTERM");
  while (!ended(pid) && Date.now() - start < 20000) await sleep(50);
  assert.ok(ended(pid), "the program still runs 20 s after SIGTERM");
  assert.ok(Date.now() - start < 5000, `the program took ${Date.now() - start} ms to end`);
});

const handText = (hand) =>
  `PokerStars Hand #${hand}: Tournament #3456789012, $5+$5+$1 USD Hold'em No Limit - Level II (15/30) - 2024/01/05 09:15:07 ET\n` +
  "Table '3456789012 4' 9-max Seat #3 is the button\n" +
  "Seat 1: Hero (1500 in chips, $5 bounty)\nSeat 2: Villain A (1470 in chips, $5 bounty)\n" +
  "Seat 3: Villain B (1530 in chips, $5 bounty)\nHero: posts small blind 15\nVillain A: posts big blind 30\n" +
  "*** HOLE CARDS ***\nDealt to Hero [Ah Kd]\nVillain B: folds\nHero: raises 60 to 90\nVillain A: folds\n" +
  "Uncalled bet (60) returned to Hero\nHero collected 60 from pot\n*** SUMMARY ***\nTotal pot 60 | Rake 0\n" +
  "Seat 1: Hero (small blind) collected (60)\n\n\n";

it("SIGTERM ends the program within 5 s while a command waits on the share's files, and what it stored stays", async (t) => {
  if (notMounted) return t.skip(`cannot mount a share here (${notMounted})`);
  server.kill("SIGUSR2"); // the share answers again
  // More than one file: a signal interrupts the wait on one file's
  // attributes, and the walk then waits on the next.
  const files = 5;
  const perFile = 6;
  const hands = files * perFile;
  for (let f = 0; f < files; f++) {
    const text = Array.from({ length: perFile }, (_, i) => handText(7000 + f * perFile + i)).join("");
    writeFileSync(join(backing, `HH20240105 T3456789012 part ${f}.txt`), text);
  }
  const dataHome = join(scratch, "data-term");
  let held = await launchChiplore({ dataHome });
  try {
    const config = await shareConfig(held, { watcherEnabled: false });
    await held.invoke("save_config", { config });
    const options = { range: "all", days: null, startDate: null, endDate: null };
    await held.invoke("start_import", { options });
    await waitFor(async () => !(await held.invoke("get_import_progress")).running, { timeoutMs: 20000, what: "the import" });
    assert.equal((await held.invoke("get_hands", { limit: 1000 })).length, hands);

    server.kill("SIGHUP"); // the share's root still answers, its files no longer do
    await sleep(300);
    // The estimate stats every file of the folder on the main thread, which
    // also answers the driver: nothing more is answered from here on.
    held.session
      .execute("window.__CHIPLORE_BRIDGE__.invoke('estimate_import', arguments[0]); return true;", [{ config, options }])
      .catch(() => {});
    await sleep(1500);
    const pid = held.programPid;
    assert.ok(!ended(pid), "the program ended before the signal");
    const start = Date.now();
    process.kill(pid, "SIGTERM");
    while (!ended(pid) && Date.now() - start < 20000) await sleep(50);
    assert.ok(ended(pid), "the program still runs 20 s after SIGTERM");
    assert.ok(Date.now() - start < 5000, `the program took ${Date.now() - start} ms to end`);
  } finally {
    await held.stop().catch(() => {});
  }

  server.kill("SIGUSR2");
  held = await launchChiplore({ dataHome });
  try {
    assert.equal((await held.invoke("get_hands", { limit: 1000 })).length, hands, "the stored hands after the next start");
  } finally {
    await held.stop();
  }
});
