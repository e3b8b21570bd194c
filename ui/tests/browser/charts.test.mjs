import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { describe, it } from "node:test";
import { useFreshPage, useServedPage } from "./harness.mjs";

const wait = { timeout: 20_000 };

const served = useServedPage();
const fresh = useFreshPage(served);

// The archive heatmap of the preview's sample sessions on the test's page, or null
// (the test skipped) while the Archive view offers no heatmap layout.
async function openHeatmap(t) {
  const { page } = fresh;
  await page.goto(`${served.server.origin}/?view=archive`);
  await page.locator(".nav-tab.active", { hasText: "Archive" }).waitFor(wait);
  await page.locator(".page-archive").waitFor(wait);
  const toggle = page.locator(".calendar-layout-toggle button", { hasText: "Heatmap" });
  if ((await toggle.count()) === 0) {
    t.skip("the Archive view has no heatmap layout yet");
    return null;
  }
  await toggle.click();
  const surface = page.locator(".calendar-heatmap");
  await surface.locator("canvas").first().waitFor(wait);
  // Let the first, animated draw settle.
  await page.waitForTimeout(1200);
  return surface;
}

describe("charts in the browser", () => {
  it("export the chart's table as a CSV download", async (t) => {
    const surface = await openHeatmap(t);
    if (!surface) return;
    const { page } = fresh;
    const box = await surface.locator("canvas").first().boundingBox();
    // The toolbox sits in the top right corner: restore, CSV export, image; each icon 12 px
    // with 8 px between them inside the library's 16 px padding.
    const download = page.waitForEvent("download", wait);
    await page.mouse.click(box.x + box.width - 8 - 16 - 12 - 8 - 6, box.y + 6 + 16 + 6);
    const file = await download;
    assert.equal(file.suggestedFilename(), "archive-session-calendar-heatmap.csv");
    assert.equal(
      await readFile(await file.path(), "utf8"),
      [
        "Date,Net,Entries,Buy-ins,Cashes,Bounties",
        "2026-06-21,-145.25,2,164,0,18.75",
        "2026-06-20,184.2,1,22,156.5,12.5",
        "2026-06-19,-109,1,109,0,0",
        "2026-06-18,421.4,1,162,388,195.4",
        "2026-06-17,-55,1,55,0,0",
        "2026-06-16,0,2,44,44,0",
      ].join("\r\n"),
    );
  });

  it("redraw in the new theme's colours when the theme changes", async (t) => {
    const surface = await openHeatmap(t);
    if (!surface) return;
    const { page } = fresh;
    const light = await surface.screenshot();
    await page.locator(".theme-cycle-button").click();
    await page.waitForFunction(() => document.documentElement.dataset.theme === "dark", null, wait);
    await page.waitForTimeout(400);
    const dark = await surface.screenshot();
    assert.notDeepEqual(dark, light);
    // The surface keeps the label the page gave it; the library does not overwrite it.
    assert.equal(await surface.getAttribute("aria-label"), "Archive session calendar heatmap");
    assert.equal(await surface.getAttribute("data-chart-label"), "Archive session calendar heatmap");
  });
});
