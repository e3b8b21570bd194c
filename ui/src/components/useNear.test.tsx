import { render, screen } from "@testing-library/react";
import { useRef } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { generateRows } from "../views/testRows";
import { ResultsTable } from "./ResultsTable";
import { useNear } from "./useNear";
import { layOut } from "../test/layOut";

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

function Probe({ watch = true }: { watch?: boolean }) {
  const ref = useRef<HTMLDivElement>(null);
  return <div ref={ref} className="probe">{String(useNear(ref, watch))}</div>;
}

describe("useNear", () => {
  it.each([
    ["in sight", 300, "true"],
    ["just below the viewport", 860 + 199, "true"],
    ["far below the viewport", 860 + 201, "false"],
    ["far above the viewport", -641 - 201, "false"],
  ])("decides before the first paint for an element %s", (_, top, near) => {
    layOut(".probe", top);
    render(<Probe />);
    expect(screen.getByText(near)).toBeTruthy();
  });

  it("turns near once the element scrolls near, stays so, and decides nothing until asked to watch", () => {
    const page = layOut(".probe", 5000);
    const { rerender } = render(<Probe watch={false} />);
    expect(page.observers).toHaveLength(0);
    rerender(<Probe />);
    expect(screen.getByText("false")).toBeTruthy();
    page.scrolledNear();
    expect(screen.getByText("true")).toBeTruthy();
    expect(page.observers).toHaveLength(0);
  });
});

describe("ResultsTable far from the viewport", () => {
  it("renders no row until its box scrolls near, keeping its count and its height, then the rows in view in order", () => {
    const page = layOut(".table-scroll", 3000);
    const rows = generateRows(1000, 4);
    const { container } = render(<ResultsTable tournaments={rows} title="Query Results" />);
    expect(screen.getByText("1,000 records")).toBeTruthy();
    expect(container.querySelectorAll("tbody tr[data-row]")).toHaveLength(0);
    const spacers = [...container.querySelectorAll<HTMLElement>("tr.table-spacer td")].map((td) => td.style.height);
    expect(spacers).toEqual([`${1000 * 48}px`]);

    page.scrolledNear();
    const ids = [...container.querySelectorAll("tbody .table-sub")].map((el) => el.textContent);
    const byProfit = [...rows].sort((a, b) => b.profit - a.profit).map((row) => `#${row.tournamentId}`);
    expect(ids.length).toBeGreaterThan(10);
    expect(ids).toEqual(byProfit.slice(0, ids.length));
  });

  it("renders a short list at once wherever it is", () => {
    layOut(".table-scroll", 3000);
    const { container } = render(<ResultsTable tournaments={generateRows(40, 4)} />);
    expect(container.querySelectorAll("tbody tr[data-row]")).toHaveLength(40);
  });
});
