import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { generateRows, makeRow } from "../views/testRows";
import { ResultsTable } from "./ResultsTable";

const bodyRows = (container: HTMLElement) => [...container.querySelectorAll("tbody tr")];
// The rows a table shows: those rendered plus those its blank spacer rows stand
// for (a list longer than the window threshold renders only the rows in view;
// without layout every row counts 48 px).
const shownRows = (container: HTMLElement) =>
  container.querySelectorAll("tbody tr[data-row]").length +
  [...container.querySelectorAll<HTMLElement>("tr.table-spacer td")].reduce((sum, td) => sum + parseFloat(td.style.height || "0") / 48, 0);
const toolbar = (container: HTMLElement) => container.querySelector(".table-toolbar") as HTMLElement;

describe("ResultsTable", { timeout: 60_000 }, () => {
  it("limits, shows all, shows first, and drops the limit while searching", () => {
    const rows = generateRows(250, 2);
    const { container } = render(<ResultsTable tournaments={rows} title="Filtered Results" initialLimit={200} />);
    expect(within(toolbar(container)).getByText("200 of 250 records")).toBeTruthy();
    expect(shownRows(container)).toBe(200);

    fireEvent.click(screen.getByRole("button", { name: "Show All" }));
    expect(within(toolbar(container)).getByText("250 records")).toBeTruthy();
    expect(shownRows(container)).toBe(250);
    fireEvent.click(screen.getByRole("button", { name: "Show First 200" }));
    expect(shownRows(container)).toBe(200);
    fireEvent.click(screen.getByRole("button", { name: "Show All" }));

    const search = screen.getByLabelText("Search Filtered Results");
    fireEvent.change(search, { target: { value: "turbo" } });
    const matches = rows.filter((row) => row.name.toLowerCase().includes("turbo")).length;
    expect(within(toolbar(container)).getByText(`${matches} records`)).toBeTruthy();
    expect(screen.queryByRole("button", { name: /Show/ })).toBeNull();
    expect(shownRows(container)).toBe(matches);

    // Show All was on before the search; clearing the search brings back the first 200.
    fireEvent.change(search, { target: { value: "" } });
    expect(shownRows(container)).toBe(200);
  });

  it("sorts by profit descending first, then by the clicked column", () => {
    const rows = [
      makeRow({ name: "Bravo", profit: 5, finishPosition: null, status: "Live" }),
      makeRow({ name: "alpha", profit: 50, finishPosition: 9 }),
      makeRow({ name: "Charlie", profit: -10, finishPosition: 2 }),
    ];
    const { container } = render(<ResultsTable tournaments={rows} />);
    const names = () => bodyRows(container).map((row) => row.querySelector(".table-title")!.textContent);
    expect(names()).toEqual(["alpha", "Bravo", "Charlie"]);
    fireEvent.click(screen.getByText("Place"));
    expect(names()).toEqual(["Charlie", "alpha", "Bravo"]);
    fireEvent.click(screen.getByText("Tournament"));
    expect(names()).toEqual(["alpha", "Bravo", "Charlie"]);
    fireEvent.click(screen.getByText("Tournament"));
    expect(names()).toEqual(["Charlie", "Bravo", "alpha"]);
    fireEvent.click(screen.getByText("Buy-in"));
    expect(container.querySelector("th.num .sort-head.right")).toBeTruthy();
  });

  it("renders cells in money and buy-in modes, and marks highlighted rows", () => {
    const rows = [
      makeRow({ tournamentId: "42", name: "Freeroll", buyIn: 0, bountiesWon: 3, prizeAmount: 0, profit: 3, finishPosition: 1 }),
      makeRow({ tournamentId: "43", name: "Ten", buyIn: 10, bountiesWon: 0, prizeAmount: 35, profit: 25, finishPosition: 12 }),
      makeRow({ tournamentId: "44", name: "Live one", status: "Live", buyIn: 10, profit: -10 }),
    ];
    const { container, rerender } = render(
      <ResultsTable tournaments={rows} valueMode="buyins" highlightRow={(row) => row.tournamentId === "43"} />,
    );
    const cells = (id: string) => {
      const row = bodyRows(container).find((tr) => tr.textContent!.includes(`#${id}`))!;
      return [...row.querySelectorAll("td")].map((td) => td.textContent);
    };
    expect(cells("42").slice(2)).toEqual(["1st", "0 BI", "0 BI", "-", "+0 BI"]);
    expect(cells("43").slice(2)).toEqual(["12th", "1 BI", "-", "3.5 BI", "+2.5 BI"]);
    expect(cells("44")[2]).toBe("Live");
    expect(container.querySelectorAll(".table-row-highlight")).toHaveLength(1);

    rerender(<ResultsTable tournaments={rows} />);
    expect(cells("43").slice(3)).toEqual(["$10.00", "-", "$35.00", "+$25.00"]);
    expect(cells("44")[6]).toBe("-$10.00");
  });

  it("shows one cell across the columns when nothing matches", () => {
    const { container } = render(<ResultsTable tournaments={[makeRow({ name: "Alpha" })]} />);
    fireEvent.change(screen.getByLabelText("Search Archive"), { target: { value: "zzz" } });
    const cell = container.querySelector("td.empty-cell")!;
    expect(cell.textContent).toBe("No tournaments match.");
    expect(cell.getAttribute("colspan")).toBe("7");
  });
});

describe("ResultsTable with a long list", { timeout: 60_000 }, () => {
  it("renders the rows in view and moves with the scroll box, keeping the count of all rows", () => {
    const rows = generateRows(2000, 8);
    const { container } = render(<ResultsTable tournaments={rows} title="Query Results" />);
    expect(within(toolbar(container)).getByText("2,000 records")).toBeTruthy();
    const dataRows = () => [...container.querySelectorAll("tbody tr[data-row]")];
    const first = dataRows().length;
    expect(first).toBeGreaterThan(10);
    expect(first).toBeLessThan(100);
    const box = container.querySelector(".table-scroll") as HTMLElement;
    Object.defineProperty(box, "scrollTop", { value: 48 * 1000, configurable: true });
    fireEvent.scroll(box);
    const sorted = [...rows].sort((a, b) => b.profit - a.profit);
    const shownIds = dataRows().map((tr) => tr.querySelector(".table-sub")!.textContent);
    expect(shownIds).toContain(`#${sorted[1000].tournamentId}`);
    expect(shownIds).not.toContain(`#${sorted[0].tournamentId}`);
    expect(container.querySelectorAll("tr.table-spacer").length).toBeGreaterThanOrEqual(2);
  });
});
