import { describe, expect, it } from "vitest";
import { escapeHtml, tooltipBox, tooltipRows } from "./tooltip";

const hostile = "<img src=x onerror=alert(1)>";

function render(markup: string): HTMLDivElement {
  const host = document.createElement("div");
  host.innerHTML = markup;
  return host;
}

describe("escapeHtml", () => {
  it.each([
    ["a & b", "a &amp; b"],
    ['<b>"x"</b>', "&lt;b&gt;&quot;x&quot;&lt;/b&gt;"],
    ["it's", "it&#39;s"],
    ["&amp;", "&amp;amp;"],
    [null, ""],
    [undefined, ""],
    [12, "12"],
  ])("%s", (input, output) => {
    expect(escapeHtml(input)).toBe(output);
  });
});

describe("tooltipRows", () => {
  it("shows file texts as text, never as markup", () => {
    const markup = tooltipRows(
      [{ seriesName: hostile, value: 5, marker: '<span class="m"></span>' }],
      `Title ${hostile}`,
      (v) => `${hostile} ${v}`,
    );
    const host = render(markup);
    expect(host.querySelector("img")).toBeNull();
    expect(host.querySelector(".echart-tooltip-title")?.textContent).toBe(`Title ${hostile}`);
    const row = host.querySelector(".echart-tooltip-row");
    expect(row?.querySelector("span")?.textContent).toBe(hostile);
    expect(row?.querySelector("strong")?.textContent).toBe(`${hostile} 5`);
    // The library's colour marker is kept as markup.
    expect(row?.querySelector("span.m")).not.toBeNull();
  });

  it("skips series without a value and shows non-finite values as 0", () => {
    const host = render(
      tooltipRows(
        [
          { seriesName: "Net", value: null },
          { seriesName: "Cash", value: Number.NaN },
          { seriesName: "Bounty", value: "abc" },
          { seriesName: "Buyins", value: 12 },
        ],
        "18:00",
        (v) => `$${v}`,
      ),
    );
    const rows = [...host.querySelectorAll(".echart-tooltip-row")].map((row) => row.textContent);
    expect(rows).toEqual(["Cash$0", "Bounty$0", "Buyins$12"]);
  });

  it("escapes each text once", () => {
    expect(tooltipBox("A & B", [{ label: "x", value: "&lt;" }])).toBe(
      '<div class="echart-tooltip"><div class="echart-tooltip-title">A &amp; B</div>' +
        '<div class="echart-tooltip-row"><span>x</span><strong>&amp;lt;</strong></div></div>',
    );
  });
});
