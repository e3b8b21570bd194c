import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { launchBrowser, serveDist } from "./harness.mjs";

const wait = { timeout: 20_000 };

let server;
let browser;
let page;

before(async () => {
  server = await serveDist();
  browser = await launchBrowser();
  page = await browser.context.newPage();
  await page.goto(`${server.origin}/`);
  await page.locator(".nav-tabs").waitFor(wait);
  // Computed colours are read at once, not after the sheet's transitions.
  await page.addStyleTag({ content: "*, *::before, *::after { transition: none !important; }" });
});

after(async () => {
  await browser?.close();
  await server?.close();
});

const setTheme = (theme) => page.evaluate((t) => document.documentElement.setAttribute("data-theme", t), theme);

function outline(selector) {
  return page.evaluate((s) => {
    const style = getComputedStyle(document.querySelector(s));
    return `${style.borderTopWidth} ${style.borderTopColor}`;
  }, selector);
}

describe("the style sheet", () => {
  it("swaps the outline tokens per theme, unknown themes staying light", async () => {
    for (const [theme, expected, scheme] of [
      ["light", "2px rgb(0, 0, 0)", "light"],
      ["dark", "2px rgb(0, 0, 0)", "dark"],
      ["vaporwave", "1px rgb(107, 91, 149)", "dark"],
      ["Dark", "2px rgb(0, 0, 0)", "light"],
    ]) {
      await setTheme(theme);
      assert.equal(await outline(".nav-tab:not(.active)"), expected, theme);
      assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).colorScheme), scheme, theme);
    }
    await setTheme("light");
    assert.equal(
      await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--c-bg-main").trim()),
      "#fff8ea",
    );
  });

  it("keeps a disabled danger button loss-coloured and faded, without the hover lift", async () => {
    await setTheme("light");
    await page.evaluate(() => {
      const button = document.createElement("button");
      button.className = "btn-zine danger";
      button.id = "probe-danger";
      button.disabled = true;
      button.textContent = "Delete";
      document.querySelector(".layout-main").prepend(button);
    });
    await page.hover("#probe-danger", { force: true });
    const style = await page.evaluate(() => {
      const s = getComputedStyle(document.getElementById("probe-danger"));
      return { color: s.color, border: s.borderTopColor, opacity: s.opacity, transform: s.transform, cursor: s.cursor };
    });
    assert.deepEqual(style, {
      color: "rgb(255, 94, 91)",
      border: "rgb(255, 94, 91)",
      opacity: "0.45",
      transform: "none",
      cursor: "not-allowed",
    });
    await page.evaluate(() => document.getElementById("probe-danger").remove());
  });

  it("turns the navigation tabs into two columns at 760 px and below", async () => {
    const tabs = () =>
      page.evaluate(() => {
        const style = getComputedStyle(document.querySelector(".nav-tabs"));
        return { display: style.display, columns: style.gridTemplateColumns.split(" ").length };
      });
    await page.setViewportSize({ width: 761, height: 800 });
    assert.equal((await tabs()).display, "flex");
    await page.setViewportSize({ width: 760, height: 800 });
    assert.deepEqual(await tabs(), { display: "grid", columns: 2 });
    await page.setViewportSize({ width: 520, height: 800 });
    assert.deepEqual(await tabs(), { display: "grid", columns: 1 });
    await page.setViewportSize({ width: 1320, height: 860 });
  });
});
