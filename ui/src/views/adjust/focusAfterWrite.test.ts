import { afterEach, describe, expect, it } from "vitest";
import { focusAfterWrite } from "./focusAfterWrite";

// The parts of the view the focus can go back to.
function view(): HTMLElement {
  const root = document.createElement("div");
  root.innerHTML = `
    <table class="adjustment-table"><tbody>
      <tr data-key="a" tabindex="0"></tr><tr data-key="b" tabindex="0" aria-selected="true"></tr>
    </tbody></table>
    <div class="adjustment-bulk-bar"><button id="apply">Apply</button></div>
    <section class="adjustment-editor-card">
      <button id="complete">Mark Completed</button>
      <div class="adjustment-save-actions">
        <button id="save" disabled>Save</button>
        <button id="next" class="btn-zine compact active">Save &amp; Next</button>
      </div>
    </section>
    <div role="dialog"><button id="confirm">Delete</button></div>`;
  document.body.append(root);
  return root;
}

const byId = (root: HTMLElement, id: string) => root.querySelector<HTMLElement>(`#${id}`)!;

afterEach(() => {
  document.body.innerHTML = "";
});

describe("the focus after a write", () => {
  it.each([
    // the control that had it, in the editor, how it stands now -> where the focus goes
    ["complete", true, "kept", "complete"],
    ["save", true, "kept", "next"],
    ["next", true, "disabled", "b"],
    ["apply", false, "removed", "b"],
    ["confirm", false, "kept", "b"],
  ])("after %s (in the editor: %s, %s)", (id, inEditor, how, expected) => {
    const root = view();
    const element = byId(root, id);
    if (how === "removed") element.remove();
    if (how === "disabled") (element as HTMLButtonElement).disabled = true;
    const target = focusAfterWrite(root, { element, inEditor });
    expect(target?.id || target?.dataset.key).toBe(expected);
  });

  it("goes to Save & Next when no row is selected, and nowhere when neither is there", () => {
    const root = view();
    root.querySelector("tr[aria-selected]")!.removeAttribute("aria-selected");
    expect(focusAfterWrite(root, null)?.id).toBe("next");
    byId(root, "next").remove();
    expect(focusAfterWrite(root, null)).toBeNull();
  });
});
