// Starts the real program under WebKitWebDriver with its own data folder:
//
//   const app = await launchChiplore({ dialogPath: "/tmp/x" });
//   await app.session.evaluate("return await window.__CHIPLORE_BRIDGE__.invoke('get_config')");
//   await app.screenshot("name");   // PNG under the artifacts folder
//   await app.stop();
//
// The program comes from CHIPLORE_BIN (CTest sets it), screenshots go to
// CHIPLORE_ARTIFACTS. A display must be there (xvfb-run in CTest).
import { execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { readFileSync } from "node:fs";

import { Driver, alive, descendants, sleep, waitFor } from "./webdriver.mjs";

export async function launchChiplore({ binary = process.env.CHIPLORE_BIN, dataHome, dialogPath, env = {}, args = [] } = {}) {
  if (!binary) throw new Error("CHIPLORE_BIN names the program to drive");
  const ownDataHome = dataHome === undefined;
  const home = ownDataHome ? mkdtempSync(join(tmpdir(), "chiplore-wd-")) : dataHome;
  const childEnv = { ...process.env, XDG_DATA_HOME: home, ...env };
  if (dialogPath !== undefined) childEnv.CHIPLORE_TEST_DIALOG_PATH = dialogPath;
  const driver = await Driver.start({ env: childEnv });
  let session;
  try {
    session = await driver.newSession(binary, ["--automation", ...args]);
    await session.setTimeouts({ script: 60000, pageLoad: 60000 });
    // The page and its bridge are there.
    await waitFor(
      () => session.execute("return document.readyState === 'complete' && typeof window.__CHIPLORE_BRIDGE__ === 'object'"),
      { timeoutMs: 60000, what: "the page to load" },
    );
  } catch (e) {
    await driver.stop();
    throw new Error(`${e.message}\n--- driver log ---\n${driver.log}`);
  }
  // The program itself: the driver's child that runs the binary.
  const programPid = descendants(driver.child.pid).find((pid) => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0] === binary;
    } catch {
      return false;
    }
  });
  const artifacts = process.env.CHIPLORE_ARTIFACTS ?? join(tmpdir(), "chiplore-webdriver-artifacts");
  // WebDriver's screenshot can stop answering after the window was resized
  // (WebKitGTK 2.50 without accelerated compositing) while the window still
  // paints: after one such request the X screen is captured instead.
  let screenFallback = false;
  return {
    driver,
    session,
    dataHome: home,
    programPid,
    // Runs a command through the page's bridge and returns its result.
    invoke: (command, commandArgs = {}) =>
      session.evaluate("return await window.__CHIPLORE_BRIDGE__.invoke(args[0], args[1]);", [command, commandArgs]),
    async screenshot(name) {
      mkdirSync(artifacts, { recursive: true });
      const file = join(artifacts, `${name}.png`);
      // Let what the page just rendered reach the screen first.
      await session.evaluate("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))").catch(() => {});
      if (!screenFallback) {
        try {
          writeFileSync(file, await session.screenshot(10000));
          return file;
        } catch (e) {
          if (e.name !== "TimeoutError") throw e;
          screenFallback = true;
        }
      }
      execFileSync("import", ["-window", "root", file], { timeout: 30000 });
      return file;
    },
    async stop() {
      try {
        await session.close();
      } catch {
        // the program may be gone already
      }
      // Closing the session closes the window: the program must end by itself.
      const end = Date.now() + 20000;
      while (programPid && alive(programPid) && Date.now() < end) await sleep(50);
      const hung = programPid && alive(programPid);
      await driver.stop();
      // The driver's log goes beside the screenshots, and what the program
      // itself said (a page process that ended, a refused message) to the
      // test's output, so that a failed run shows why.
      mkdirSync(artifacts, { recursive: true });
      writeFileSync(join(artifacts, `driver-${programPid ?? driver.child.pid}.log`), driver.log);
      const said = driver.log.split("\n").filter((line) => line.startsWith("chiplore: "));
      if (said.length) process.stderr.write(`${said.join("\n")}\n`);
      if (hung) throw new Error(`the program did not exit after its window closed\n--- driver log ---\n${driver.log}`);
      if (ownDataHome) rmSync(home, { recursive: true, force: true });
    },
  };
}
