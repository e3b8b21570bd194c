// The Adjust view in browser preview, in Chromium: the sample
// back end answers, so the view's whole sequences run as a user drives them.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { measureEditor, measureList } from "./adjustLayout.mjs";
import { usePreview } from "./harness.mjs";

const wait = { timeout: 60_000 };

const preview = usePreview();
const { open: openView, shot } = preview;

const inPage = (body) => preview.page.evaluate(`(() => {${body}})()`);

describe("the Adjust view in browser preview", () => {
  it("finds nothing to fix, shows all records, corrects one, undoes it and removes one", async () => {
    const { page } = preview;
    await openView("adjustments");
    await page.getByText("Nothing needs info.").waitFor(wait);
    await page.getByRole("button", { name: "Show all records" }).click();
    await page.getByText("1-6 shown // 6 matching // 6 records").waitFor(wait);
    await page.locator("tr", { hasText: "Hot $22" }).click();
    await page.locator(".adjustment-editor-card .retro-card-header").getByText("Hot $22").waitFor(wait);

    const buyIn = page.locator(".adjustment-field", { hasText: "Buy-In" }).first().locator("input");
    await buyIn.fill("30");
    await page.locator(".dirty-dot").waitFor({ state: "attached", ...wait });
    await shot("preview-adjust-editing");
    await page.getByRole("button", { name: "Save", exact: true }).click();
    await page.locator(".adjustment-undo-toast").getByText("Saved").waitFor(wait);
    await page.locator("tr", { hasText: "Hot $22" }).getByText("$30.00").waitFor(wait);
    await page.getByRole("button", { name: "Undo" }).click();
    await page.getByText("Undid saved").waitFor(wait);
    await page.locator("tr", { hasText: "Hot $22" }).getByText("$22.00").waitFor(wait);

    // Arrow keys move along the list from a focused row.
    await page.locator("tr", { hasText: "Hot $22" }).click();
    await page.keyboard.press("ArrowDown");
    await page.locator("tr.active", { hasText: "Mini Sunday Million" }).waitFor(wait);

    await page.getByRole("button", { name: "Remove" }).click();
    const dialog = page.getByRole("dialog");
    const del = dialog.getByRole("button", { name: "Delete Tournament" });
    await dialog.locator("input").fill("3918200702 ");
    await shot("preview-adjust-remove");
    await del.click();
    await dialog.waitFor({ state: "detached", ...wait });
    await page.getByText("1-5 shown // 5 matching // 5 records").waitFor(wait);
    assert.deepEqual(preview.errors, []);
    await page.close();
  });

  it("keeps five rows in sight and every field whole and clear of the footer at 980 x 700, 1200 x 700 and 1320 x 860", async () => {
    const { page } = preview;
    for (const [width, height] of [
      [980, 700],
      [1200, 700],
      [1320, 860],
    ]) {
      await page.setViewportSize({ width, height });
      await openView("adjustments");
      await page.getByRole("button", { name: "Show all records" }).click();
      await page.locator(".adjustment-editor .adjustment-field").first().waitFor(wait);
      await page.locator(".adjustment-list-card").evaluate((card) => card.scrollIntoView({ block: "start" }));
      const list = await inPage(measureList);
      assert.ok(list.inSight >= 5, `${list.inSight} rows in sight at ${width} x ${height}`);
      assert.deepEqual(list.problems, [], `the list at ${width} x ${height}`);
      if (height >= 860) assert.equal(list.pageScrolls, false, "the page scrolls at 1320 x 860");
      await page.locator(".adjustment-editor-card").evaluate((card) => card.scrollIntoView({ block: "end" }));
      const editor = await inPage(measureEditor);
      assert.deepEqual(editor.problems, [], `the editor at ${width} x ${height}`);
      assert.ok(editor.footer <= editor.card * 0.22, `footer ${editor.footer} px of ${editor.card} px`);
      await shot(`preview-adjust-${width}x${height}`);
    }
    assert.deepEqual(preview.errors, []);
    await page.close();
  });

  it("marks selected rows complete in bulk and undoes them together", async () => {
    const { page } = preview;
    await openView("adjustments");
    await page.getByRole("button", { name: "Show all records" }).click();
    await page.getByLabel("Select all visible rows").check();
    await page.getByText("6 selected").waitFor(wait);
    await page.locator(".adjustment-bulk-bar").getByRole("button", { name: "Mark Completed" }).click();
    await page.locator(".adjustment-undo-toast").getByText("Marked complete (6)").waitFor(wait);
    assert.equal(await page.locator(".status-pill", { hasText: "Live" }).count(), 0);
    await page.getByRole("button", { name: "Undo" }).click();
    await page.getByText("Undid marked complete (6)").waitFor(wait);
    assert.equal(await page.locator("td .status-pill.good").count(), 2);
    assert.deepEqual(preview.errors, []);
    await page.close();
  });
});
