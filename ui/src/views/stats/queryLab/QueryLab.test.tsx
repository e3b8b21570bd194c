import { fireEvent, render, screen } from "@testing-library/react";
import { useReducer } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { TournamentRow } from "../../../backend/types";
import { generateRows, makeRow } from "../../testRows";
import { QueryLab } from "./QueryLab";
import { initialQueryState, queryReducer } from "./queryState";
import { deepFreeze } from "../../../test/deepFreeze";
import { layOut } from "../../../test/layOut";

vi.mock("../../../charts", async (importOriginal) => ({ ...(await importOriginal<object>()), ...(await import("../../chartMocks")) }));

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

function Harness({ tournaments }: { tournaments: readonly TournamentRow[] }) {
  const [state, dispatch] = useReducer(queryReducer, initialQueryState);
  return <QueryLab tournaments={deepFreeze(tournaments)} state={state} dispatch={dispatch} />;
}

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const kpi = (label: string) => screen.getByText(label, { selector: ".retro-kpi-label" }).nextSibling!.textContent;
const tableIds = () => [...document.querySelectorAll("tbody .table-sub")].map((el) => el.textContent!.slice(1));

describe("QueryLab", { timeout: 60_000 }, () => {
  it("shows validation messages, date check first, and nothing else", () => {
    render(<Harness tournaments={generateRows(30, 2)} />);
    fireEvent.change(field("Min Buy-In"), { target: { value: "50" } });
    fireEvent.change(field("Max Buy-In"), { target: { value: "20" } });
    expect(screen.getByText("Minimum buy-in must be less than or equal to maximum buy-in.")).toBeTruthy();
    fireEvent.change(field("Start Date"), { target: { value: "2024-03-10" } });
    fireEvent.change(field("End Date"), { target: { value: "2024-03-09" } });
    expect(screen.getByText("Start date must be on or before end date.")).toBeTruthy();
    expect(document.querySelector("table")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Clear Filters" }));
    expect(field("Min Buy-In").value).toBe("");
    expect(document.querySelector("table")).not.toBeNull();
  });

  it("excludes live entries and sums the rest", () => {
    const rows = [
      makeRow({ tournamentId: "1", baseBuyIn: 10, baseProfit: 15 }),
      makeRow({ tournamentId: "2", baseBuyIn: 30, baseProfit: -30 }),
      makeRow({ tournamentId: "3", status: "Live", baseBuyIn: 100, baseProfit: -100 }),
    ];
    render(<Harness tournaments={rows} />);
    expect(kpi("Entries")).toBe("2");
    expect(kpi("Net Profit")).toBe("-$15.00");
    expect(kpi("ROI")).toBe("-37.5%");
    expect(kpi("Avg Buy-In")).toBe("$20.00");
    expect(tableIds().sort()).toEqual(["1", "2"]);
    fireEvent.change(field("Search"), { target: { value: "nothing-like-this" } });
    expect(screen.getByText("No historical tournaments match the current filters.")).toBeTruthy();
  });

  it("reads a break-even result set with plus signs", () => {
    render(<Harness tournaments={[makeRow({ baseBuyIn: 0, baseProfit: 0 })]} />);
    expect(kpi("Net Profit")).toBe("+$0.00");
    expect(kpi("ROI")).toBe("+0.0%");
  });

  it("marks a clicked bar's entries and clears the mark when the metric changes", () => {
    const rows = [
      makeRow({ tournamentId: "10", accountingDate: "2024-03-05" }),
      makeRow({ tournamentId: "11", accountingDate: "2024-03-06" }),
      makeRow({ tournamentId: "12", accountingDate: "2024-03-05" }),
    ];
    render(<Harness tournaments={rows} />);
    expect(screen.getByText("Net Profit by day.")).toBeTruthy();
    const bars = screen.getByLabelText("Grouped query chart").querySelectorAll("button");
    expect(bars).toHaveLength(2);
    const key = bars[0].textContent!.split("=")[0];
    fireEvent.click(bars[0]);
    expect(screen.getByText(`Query Results // ${key}`)).toBeTruthy();
    const marked = [...document.querySelectorAll("tbody tr.table-row-highlight .table-sub")].map((el) => el.textContent);
    expect(marked.sort()).toEqual(["#10", "#12"]);
    fireEvent.click(screen.getByRole("button", { name: "ROI" }));
    expect(screen.getByText("Query Results")).toBeTruthy();
    expect(document.querySelectorAll(".table-row-highlight")).toHaveLength(0);
    expect(screen.getByText("ROI by day.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Buy-In" }));
    expect(screen.getByText("ROI by buy-in.")).toBeTruthy();
  });

  it("keeps a date of each year apart and marks the entries of the clicked one only", () => {
    const rows = [
      makeRow({ tournamentId: "20", accountingDate: "2023-12-20", baseProfit: -66 }),
      makeRow({ tournamentId: "21", accountingDate: "2024-12-20", baseProfit: -152 }),
      makeRow({ tournamentId: "22", accountingDate: "2025-12-20", baseProfit: 3428.69 }),
    ];
    render(<Harness tournaments={rows} />);
    const bars = [...screen.getByLabelText("Grouped query chart").querySelectorAll("button")];
    expect(bars.map((bar) => bar.textContent)).toEqual(["Dec 20, 2023=-$66.00", "Dec 20, 2024=-$152", "Dec 20, 2025=$3,428.69"]);
    fireEvent.click(bars[1]);
    expect(screen.getByText("Query Results // Dec 20, 2024")).toBeTruthy();
    expect([...document.querySelectorAll("tbody tr.table-row-highlight .table-sub")].map((el) => el.textContent)).toEqual(["#21"]);
  });

  it("sets quick ranges from the newest entry, and does nothing without times", () => {
    const rows = [makeRow({ endTime: "2024-03-31T12:00:00", accountingDate: "2024-03-31" }), makeRow({ endTime: "2024-01-10T12:00:00" })];
    const { unmount } = render(<Harness tournaments={rows} />);
    fireEvent.click(screen.getByRole("button", { name: "Last 30D" }));
    expect([field("Start Date").value, field("End Date").value]).toEqual(["2024-03-02", "2024-03-31"]);
    fireEvent.click(screen.getByRole("button", { name: "Last 90D" }));
    expect(field("Start Date").value).toBe("2024-01-02");
    fireEvent.click(screen.getByRole("button", { name: "YTD" }));
    expect(field("Start Date").value).toBe("2024-01-01");
    unmount();
    render(<Harness tournaments={[makeRow({ endTime: null, startTime: null, lastPlayedAt: null })]} />);
    fireEvent.click(screen.getByRole("button", { name: "Last 30D" }));
    expect(field("Start Date").value).toBe("");
  });

  it("searches with all words or any word", () => {
    const rows = [
      makeRow({ tournamentId: "1", name: "Turbo Bounty Builder" }),
      makeRow({ tournamentId: "2", name: "Turbo Classic" }),
      makeRow({ tournamentId: "3", name: "Bounty Builder" }),
    ];
    render(<Harness tournaments={rows} />);
    fireEvent.change(field("Search"), { target: { value: 'turbo "bounty builder"' } });
    expect(tableIds()).toEqual(["1"]);
    fireEvent.click(screen.getByRole("button", { name: "OR" }));
    expect(tableIds().sort()).toEqual(["1", "2", "3"]);
  });

  it("groups nothing while the grouped chart is far below the viewport, then draws it once near", () => {
    const page = layOut(".retro-card", 2000);
    const rows = [makeRow({ accountingDate: "2024-03-05" }), makeRow({ accountingDate: "2024-03-06" })];
    const { container } = render(<Harness tournaments={rows} />);
    expect(screen.getByText("Net Profit by day.")).toBeTruthy();
    const box = screen.getByLabelText("Grouped query chart");
    expect(box.childElementCount).toBe(0);
    expect(box.getAttribute("style")).toBe("height: 320px;");
    page.scrolledNear();
    expect(screen.getByLabelText("Grouped query chart").querySelectorAll("button")).toHaveLength(2);
    expect(container.querySelectorAll('[style="height: 320px;"]')).toHaveLength(0);
  });
});
