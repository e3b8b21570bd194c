import { describe, expect, it } from "vitest";
import { arrowsChangeValue } from "./arrowKeys";

function element(html: string): Element {
  const box = document.createElement("div");
  box.innerHTML = html;
  return box.firstElementChild as Element;
}

describe("the controls whose arrow keys would change their value", () => {
  it.each([
    ['<input type="number">', true],
    ['<input type="datetime-local">', true],
    ['<input type="date">', true],
    ["<select><option>a</option><option>b</option></select>", true],
    ["<select multiple><option>a</option></select>", false],
    ['<select size="4"><option>a</option></select>', false],
    ["<input>", false],
    ['<input type="checkbox">', false],
    ["<textarea></textarea>", false],
    ["<button>Save</button>", false],
    ['<a href="#top">top</a>', false],
  ])("%s: %s", (html, expected) => {
    expect(arrowsChangeValue(element(html))).toBe(expected);
  });

  it("takes no target as none", () => {
    expect(arrowsChangeValue(null)).toBe(false);
  });
});
