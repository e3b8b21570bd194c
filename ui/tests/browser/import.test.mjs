// The Import view in browser preview, in Chromium: the sample
// back end answers, so the view's whole sequences run as a user drives them.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { usePreview } from "./harness.mjs";

const wait = { timeout: 60_000 };

const preview = usePreview();
const { open: openView, shot } = preview;

describe("the Import view in browser preview", () => {
  it("shows the sample settings and estimate, processes and cancels", async () => {
    const { page } = preview;
    await openView("import");
    assert.equal(await page.getByPlaceholder("Required before processing").inputValue(), "SampleHero");
    await page.locator(".estimate-grid").getByText("388").waitFor(wait);
    await page.getByText("1,044 files skipped by selected range.").waitFor(wait);
    assert.match(await page.locator(".setting-hint").textContent(), /^Detected from Linux: /);
    await shot("preview-import");

    await page.getByRole("button", { name: "Process Now" }).click();
    await page.locator(".import-strip").getByText("Processing 42/388").waitFor(wait);
    await page.locator(".progress-meta").getByText("Processing").waitFor(wait);
    assert.equal(await page.getByRole("button", { name: "Create Backup" }).isDisabled(), true);
    await shot("preview-import-running");
    await page.getByRole("button", { name: "Cancel", exact: true }).click();
    await page.locator(".progress-meta").getByText("Cancelled").waitFor(wait);
    await page.locator(".import-strip").waitFor({ state: "detached", ...wait });
    assert.deepEqual(preview.errors, []);
    await page.close();
  });

  it("saves a name change once, and asks before a zone change moves entries", async () => {
    const { page } = preview;
    await openView("import");
    const name = page.getByPlaceholder("Required before processing");
    await name.fill("Other Hero");
    await page.locator(".save-state").getByText("Auto-saved").waitFor(wait);
    const zone = page.locator("select").first();
    const before = await zone.inputValue();
    await zone.selectOption("UTC");
    const dialog = page.getByRole("alertdialog");
    await dialog.getByText("Recalculate accounting days?").waitFor(wait);
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached", ...wait });
    assert.equal(await zone.inputValue(), before);
    await zone.selectOption("UTC");
    await dialog.getByRole("button", { name: "Recalculate" }).click();
    await dialog.waitFor({ state: "detached", ...wait });
    assert.equal(await zone.inputValue(), "UTC");
    // A reload of the page keeps what the sample back end saved only for its life.
    await page.locator(".nav-tab", { hasText: "Live" }).click();
    await page.locator(".nav-tab", { hasText: "Import" }).click();
    assert.equal(await page.getByPlaceholder("Required before processing").inputValue(), "Other Hero");
    assert.deepEqual(preview.errors, []);
    await page.close();
  });

  it("fails an export visibly, clears behind the typed words and copies the support info", async () => {
    const { page } = preview;
    await openView("import");
    // No native dialogs outside the desktop window: the export fails visibly.
    // Its error stays until the next successful estimate, so the first one
    // must have landed before.
    await page.locator(".estimate-grid").getByText("388").waitFor(wait);
    await page.locator('.import-estimate-slot[aria-busy="false"]').waitFor(wait);
    await page.getByRole("button", { name: "Export Database" }).click();
    await page.getByText("Export failed").waitFor(wait);
    await page.locator(".error-strip").waitFor(wait);

    await page.getByRole("button", { name: "Clear Imported Data" }).click();
    const dialog = page.getByRole("dialog");
    const confirm = dialog.getByRole("button", { name: "Delete Imported Data" });
    await dialog.getByPlaceholder("CLEAR DATA").fill("clear data");
    assert.equal(await confirm.isDisabled(), true);
    await dialog.getByPlaceholder("CLEAR DATA").fill(" CLEAR DATA ");
    await shot("preview-clear-dialog");
    await confirm.click();
    await page.getByText("Imported data cleared. A database backup was created first.").waitFor(wait);

    // What the page hands the clipboard (reading it back needs a focused window).
    await page.evaluate(() => {
      window.__copied = [];
      navigator.clipboard.writeText = async (text) => {
        window.__copied.push(text);
      };
    });
    await page.getByRole("button", { name: "Copy Support Info" }).click();
    await page.getByText("Redacted diagnostics copied").waitFor(wait);
    const [copied] = await page.evaluate(() => window.__copied);
    assert.match(copied, /^Chiplore Diagnostics\n/);
    assert.match(copied, /Database: \[redacted browser preview path\]/);
    assert.match(copied, /Client Context: Import view/);

    assert.deepEqual(preview.errors, []);
    await page.close();
  });
});
