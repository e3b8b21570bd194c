import { fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setBaseCurrency } from "../../format";
import { generateRows, makeRow, makeSnapshot } from "../testRows";
import { ArchiveView } from "./ArchiveView";

vi.mock("../../charts", async (importOriginal) => ({ ...(await importOriginal<object>()), ...(await import("../chartMocks")) }));

beforeEach(() => window.localStorage.clear());
afterEach(() => setBaseCurrency("USD"));

const title = (container: HTMLElement) => container.querySelector(".month-cal-title > div")!.textContent;
const cell = (container: HTMLElement, day: number) =>
  [...container.querySelectorAll("button.month-cal-cell")].find((el) => el.querySelector(".month-cal-day")!.textContent === String(day)) as HTMLElement;

describe("ArchiveView", { timeout: 60_000 }, () => {
  it.each([
    ["heatmap", "calendar"],
    ["HEATMAP", "month"],
    [null, "month"],
  ])("starts with the stored layout %j as %s", (stored, shown) => {
    if (stored) window.localStorage.setItem("archive-cal-layout", stored);
    const { container } = render(<ArchiveView snapshot={makeSnapshot([])} />);
    expect(container.querySelector("[data-chart=calendar]") !== null).toBe(shown === "calendar");
    expect(container.querySelector(".month-cal") !== null).toBe(shown === "month");
  });

  it("remembers the chosen layout and keeps the selected date across a switch", () => {
    const rows = [makeRow({ accountingDate: "2024-11-30" })];
    const { container } = render(<ArchiveView snapshot={makeSnapshot(rows)} />);
    fireEvent.click(cell(container, 30));
    fireEvent.click(screen.getByRole("button", { name: /Heatmap/ }));
    expect(window.localStorage.getItem("archive-cal-layout")).toBe("heatmap");
    expect(screen.getByRole("button", { name: /Heatmap/ }).className).toBe("btn-zine compact active");
    expect(container.querySelector(".archive-details")).not.toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /Calendar/ }));
    expect(window.localStorage.getItem("archive-cal-layout")).toBe("month");
    expect(cell(container, 30).className).toContain("selected");
  });

  it("steps months from the latest session and returns with Latest", () => {
    const rows = [makeRow({ accountingDate: "2024-02-10" }), makeRow({ accountingDate: "2024-11-30" })];
    const { container } = render(<ArchiveView snapshot={makeSnapshot(rows)} />);
    expect(title(container)).toBe("November 2024");
    fireEvent.click(screen.getByLabelText("Next month"));
    expect(title(container)).toBe("December 2024");
    expect(container.querySelector(".month-cal-sub")!.textContent).toBe("no sessions");
    fireEvent.click(screen.getByLabelText("Next month"));
    expect(title(container)).toBe("January 2025");
    fireEvent.click(screen.getByText("Latest"));
    expect(title(container)).toBe("November 2024");
    fireEvent.click(screen.getByLabelText("Previous month"));
    expect(title(container)).toBe("October 2024");
  });

  it("colours session days and totals the month", () => {
    const rows = [
      makeRow({ accountingDate: "2024-03-05", baseBuyIn: 10, basePrizeAmount: 20, baseBountiesWon: 0 }),
      makeRow({ accountingDate: "2024-03-06", baseBuyIn: 40, basePrizeAmount: 0, baseBountiesWon: 0 }),
      makeRow({ accountingDate: "2024-03-07", baseBuyIn: 10, basePrizeAmount: 10, baseBountiesWon: 0 }),
    ];
    setBaseCurrency("EUR");
    const { container } = render(<ArchiveView snapshot={makeSnapshot(rows)} />);
    const loss = cell(container, 6);
    expect(loss.className).toBe("month-cal-cell has-data loss");
    expect(loss.querySelector(".month-cal-amt")!.textContent).toBe("-€40.00");
    expect(loss.title).toContain(" · -€40.00 · 1 entries");
    expect(cell(container, 7).className).toBe("month-cal-cell has-data even");
    expect(cell(container, 8).className).toBe("month-cal-cell");
    const sub = container.querySelector(".month-cal-sub")!;
    expect(sub.textContent).toBe("-30.00 · 3 days");
    expect(sub.className).toBe("month-cal-sub text-loss");
    expect(container.querySelectorAll(".month-cal-cell.empty")).toHaveLength(5 + 6);
  });

  it("shows a chosen day's figures against independent sums, and closes", () => {
    const rows = generateRows(300, 9, 20);
    const date = rows[5].accountingDate!;
    const dayRows = rows.filter((row) => row.accountingDate === date);
    const buyIns = dayRows.reduce((sum, row) => sum + row.baseBuyIn, 0);
    const returns = dayRows.map((row) => row.basePrizeAmount + row.baseBountiesWon);
    const profit = returns.reduce((a, b) => a + b, 0) - buyIns;
    const { container } = render(<ArchiveView snapshot={makeSnapshot(rows)} />);
    fireEvent.click(cell(container, Number(date.slice(8, 10))));
    const details = container.querySelector(".archive-details") as HTMLElement;
    const line = (label: string) => within(details).getByText(label).nextSibling!.textContent;
    expect(details.querySelector(".retro-kpi-value")!.textContent).toBe(
      `${profit >= 0 ? "+" : "-"}$${Math.abs(profit).toLocaleString(undefined, { minimumFractionDigits: Math.abs(profit) < 100 ? 2 : 0, maximumFractionDigits: 2 })}`,
    );
    expect(line("ENTRIES")).toBe(String(dayRows.length));
    const itm = (returns.filter((r) => r > 0).length / dayRows.length) * 100;
    expect(line("ITM")).toBe(`+${itm.toFixed(1)}%`);
    expect(line("ROI")).toBe(`${profit >= 0 ? "+" : ""}${((profit / buyIns) * 100).toFixed(1)}%`);
    expect(details.querySelectorAll("tbody tr")).toHaveLength(dayRows.length);
    fireEvent.click(within(details).getByText("Close"));
    expect(screen.getByText("Select a date in the calendar to view full session details.")).toBeTruthy();
  });

  it("says so for a day without records, and reads 0 for a day that returned nothing", () => {
    const rows = [makeRow({ accountingDate: "2024-03-05", baseBuyIn: 10, basePrizeAmount: 0, baseBountiesWon: 0 })];
    const { container } = render(<ArchiveView snapshot={makeSnapshot(rows)} />);
    fireEvent.click(cell(container, 9));
    expect(screen.getByText("No detailed records found for this date.")).toBeTruthy();
    expect(container.querySelector("table")).toBeNull();
    fireEvent.click(cell(container, 5));
    const details = container.querySelector(".archive-details") as HTMLElement;
    expect(within(details).getByText("ITM").nextSibling!.textContent).toBe("+0.0%");
    expect(within(details).getByText("BEST").nextSibling!.textContent).toBe("$0.00");
  });
});
