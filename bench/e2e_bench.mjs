// The import of a generated history of 200 tournaments through the real
// window, and a new file in the watched folder until Live shows it.
// Prints name=value lines. Needs a display:
//
//   xvfb-run -a -s "-screen 0 1400x900x24" node bench/e2e_bench.mjs [--runs N]
//
// CHIPLORE_BIN and CHIPLORE_GEN_HISTORY default to the programs in build/.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { configure, dropLiveFile, generateHistory, pageOf, processAll } from "../tests/e2e/steps.mjs";
import { launchChiplore } from "../tests/webdriver/chiplore.mjs";

const root = resolve(import.meta.dirname, "..");
process.env.CHIPLORE_BIN ??= join(root, "build/chiplore");
process.env.CHIPLORE_GEN_HISTORY ??= join(root, "build/bench/gen_history");
const runsAt = process.argv.indexOf("--runs");
const runs = runsAt > 0 ? Number(process.argv[runsAt + 1]) : 3;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const importSeconds = [];
const liveMs = [];
for (let run = 0; run < runs; run += 1) {
  const scratch = mkdtempSync(join(tmpdir(), "chiplore-e2e-bench-"));
  const history = generateHistory(join(scratch, "history"), { tournaments: 200, hands: 12 });
  const app = await launchChiplore();
  try {
    const page = pageOf(app);
    await configure(page, history);
    importSeconds.push(await processAll(page));
    await page.tab("Live", ".page-live");
    // The watcher sees the folders once the saved configuration has restarted it.
    liveMs.push(await dropLiveFile(page, history, `399999${String(1000 + run)}`));
  } finally {
    await app.stop();
    rmSync(scratch, { recursive: true, force: true });
  }
}
console.log("e2e_tournaments=200");
console.log(`e2e_import_seconds=${median(importSeconds).toFixed(2)}`);
console.log(`e2e_live_update_ms=${median(liveMs)}`);
