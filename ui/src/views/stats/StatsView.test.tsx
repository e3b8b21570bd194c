import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { generateRows, makeRow, makeSnapshot } from "../testRows";
import { StatsView } from "./StatsView";

const client = vi.hoisted(() => ({ saveConfig: vi.fn() }));
vi.mock("../../backend/client", () => ({ backendClient: client }));
vi.mock("../../charts", async (importOriginal) => ({ ...(await importOriginal<object>()), ...(await import("../chartMocks")) }));

beforeEach(() => {
  client.saveConfig.mockReset().mockResolvedValue(null);
  window.history.replaceState(null, "", "/");
});
afterEach(() => window.history.replaceState(null, "", "/"));

const kpi = (label: string) => screen.getByText(label, { selector: ".retro-kpi-label" }).nextSibling as HTMLElement;
const money = (value: number) =>
  `${value < 0 ? "-" : ""}$${Math.abs(value).toLocaleString(undefined, { minimumFractionDigits: Math.abs(value) < 100 ? 2 : 0, maximumFractionDigits: 2 })}`;

describe("StatsView overview", { timeout: 60_000 }, () => {
  it("shows the header and the key figures against independent sums", () => {
    const rows = generateRows(400, 21, 30);
    render(<StatsView snapshot={makeSnapshot(rows)} onRefresh={async () => {}} />);
    expect(screen.getByText(`Historical archive (${new Set(rows.map((r) => r.accountingDate)).size} tracked days)`)).toBeTruthy();
    expect(screen.getByText("1,234 hands // 56 all-in // 0 net EV chips")).toBeTruthy();

    const byDay = new Map<string, number>();
    for (const row of rows) byDay.set(row.accountingDate!, (byDay.get(row.accountingDate!) ?? 0) + row.baseProfit);
    const profits = [...byDay.values()];
    const total = profits.reduce((a, b) => a + b, 0);
    expect(kpi("Total Profit").textContent).toBe(money(total));
    expect(kpi("Best Day").textContent).toBe(money(Math.max(...profits)));
    expect(kpi("Worst Day").textContent).toBe(money(Math.min(...profits)));
    expect(kpi("Worst Day").className).toContain("text-loss");
    expect(kpi("Daily Win Rate").textContent).toBe(`+${((profits.filter((p) => p > 0).length / profits.length) * 100).toFixed(1)}%`);
    expect(screen.getByText("400 entries in this slice")).toBeTruthy();
    expect(screen.getByText("200 of 400 records")).toBeTruthy();
  });

  it("slices by preset and falls back to All Levels when the preset's levels go", () => {
    const rows = [11, 55, 56, 162, 1050.01].map((buyIn, i) => makeRow({ buyIn, accountingDate: `2024-03-0${i + 1}` }));
    const snapshot = makeSnapshot(rows);
    const { rerender, container } = render(<StatsView snapshot={snapshot} onRefresh={async () => {}} />);
    const panel = container.querySelector(".stats-filter-panel") as HTMLElement;
    expect(panel.querySelectorAll(".overview-filter-button")).toHaveLength(14);
    fireEvent.click(within(panel).getByRole("button", { name: "$55 to $162" }));
    expect(within(panel).getByText("2 entries in this slice")).toBeTruthy();
    expect(within(panel).getByText("Showing buy-ins above $55.00 and up to $162.")).toBeTruthy();
    // The description and the count read as two texts, not one run-on sentence.
    expect(panel.querySelector(".stats-filter-summary")?.textContent).toContain("up to $162. 2 entries in this slice");
    expect(screen.getByText("Filtered Results")).toBeTruthy();

    rerender(<StatsView snapshot={{ ...snapshot, config: { ...snapshot.config, buyInLevels: [11, 55] } }} onRefresh={async () => {}} />);
    expect(within(panel).getByText("5 entries in this slice")).toBeTruthy();
    expect(within(panel).getByRole("button", { name: "All Levels" }).className).toContain("active");
    rerender(<StatsView snapshot={snapshot} onRefresh={async () => {}} />);
    expect(within(panel).getByRole("button", { name: "$55 to $162" }).className).toContain("active");
  });

  it("normalises to buy-in units and shows the results in units", () => {
    const rows = [
      makeRow({ accountingDate: "2024-03-09", baseBuyIn: 20, baseProfit: 50, buyIn: 20, profit: 50 }),
      makeRow({ accountingDate: "2024-03-09", baseBuyIn: 0, baseProfit: 3, buyIn: 0, profit: 3 }),
    ];
    render(<StatsView snapshot={makeSnapshot(rows)} onRefresh={async () => {}} />);
    fireEvent.click(screen.getByRole("button", { name: "Normalized BI" }));
    expect(kpi("Total Net").textContent).toBe("+5.5 BI");
    expect(screen.getByText("Normalized Results")).toBeTruthy();
    expect(screen.getByText("+2.5 BI")).toBeTruthy();
    expect(document.querySelector("[data-series='Total Net']")!.textContent).toBe("2024-03-09:5.5");
  });

  it("fills missing days on All Days and draws buckets on Buckets", () => {
    const rows = [
      makeRow({ accountingDate: "2024-03-09", buyIn: 5, baseProfit: 4 }),
      makeRow({ accountingDate: "2024-03-12", buyIn: 5, baseProfit: -1 }),
    ];
    render(<StatsView snapshot={makeSnapshot(rows)} onRefresh={async () => {}} />);
    const daily = () => [...screen.getByLabelText("Daily results chart").querySelectorAll("button")].map((b) => b.textContent);
    expect(daily()).toEqual(["03-09=$4.00", "03-12=-$1.00"]);
    fireEvent.click(screen.getByRole("button", { name: "Playing Days" }));
    expect(daily()).toEqual(["03-09=$4.00", "03-10=$0.00", "03-11=$0.00", "03-12=-$1.00"]);
    expect(screen.getByRole("button", { name: "All Days" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Buckets" }));
    expect(document.querySelector("[data-series='<= $11']")!.textContent).toBe("2024-03-09:4;2024-03-12:3");
  });

  it("shows the empty box when the slice has no accounting day", () => {
    const rows = [makeRow({ accountingDate: null, endTime: null, startTime: null, lastPlayedAt: null })];
    render(<StatsView snapshot={makeSnapshot(rows)} onRefresh={async () => {}} />);
    expect(screen.getByText("No historical sessions matched this buy-in preset.")).toBeTruthy();
    expect(screen.getByText("1 entries in this slice")).toBeTruthy();
  });
});

describe("StatsView levels editor", { timeout: 60_000 }, () => {
  it("saves a normalised list, reloads, and blocks a second save meanwhile", async () => {
    let finish: () => void = () => {};
    const onRefresh = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const snapshot = makeSnapshot([], { config: { ...makeSnapshot([]).config, buyInLevels: [55, 11, 0, -5, 55, 162.5] } });
    render(<StatsView snapshot={snapshot} onRefresh={onRefresh} />);
    expect(screen.getAllByText(/^\$/, { selector: ".buyin-level-chip" }).map((chip) => chip.textContent)).toEqual(["$11", "$55", "$162.5"]);

    const input = screen.getByLabelText("New buy-in level");
    expect((screen.getByRole("button", { name: "Add" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(input, { target: { value: "55" } });
    await act(async () => fireEvent.keyDown(input, { key: "Enter" }));
    expect(client.saveConfig).toHaveBeenCalledWith({ ...snapshot.config, buyInLevels: [11, 55, 162.5] });
    expect((input as HTMLInputElement).value).toBe("");
    expect(onRefresh).toHaveBeenCalledTimes(1);
    const remove = screen.getByRole("button", { name: "Remove $11" }) as HTMLButtonElement;
    expect(remove.disabled).toBe(true);
    fireEvent.click(screen.getByText("Reset to defaults"));
    expect(client.saveConfig).toHaveBeenCalledTimes(1);

    await act(async () => finish());
    expect(remove.disabled).toBe(false);
    await act(async () => fireEvent.click(remove));
    expect(client.saveConfig).toHaveBeenLastCalledWith({ ...snapshot.config, buyInLevels: [55, 162.5] });
    await act(async () => finish());
    await act(async () => fireEvent.click(screen.getByText("Reset to defaults")));
    expect(client.saveConfig).toHaveBeenLastCalledWith({ ...snapshot.config, buyInLevels: [11, 55, 162, 215, 530, 1050] });
  });

  it.each(["0", "-3", "abc"])("does not add %j", (text) => {
    render(<StatsView snapshot={makeSnapshot([])} onRefresh={async () => {}} />);
    const input = screen.getByLabelText("New buy-in level") as HTMLInputElement;
    fireEvent.change(input, { target: { value: text } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(client.saveConfig).not.toHaveBeenCalled();
  });

  it("shows no levels, and after a failed save clears the flag without reloading", async () => {
    const failure = new Error("config rejected");
    client.saveConfig.mockRejectedValue(failure);
    const rejections: unknown[] = [];
    const onRejection = (reason: unknown) => rejections.push(reason);
    process.on("unhandledRejection", onRejection);
    const onRefresh = vi.fn(async () => {});
    const snapshot = makeSnapshot([], { config: { ...makeSnapshot([]).config, buyInLevels: [] } });
    render(<StatsView snapshot={snapshot} onRefresh={onRefresh} />);
    expect(screen.getByText("No levels — showing all buy-ins together.")).toBeTruthy();
    expect(document.querySelectorAll(".overview-filter-button")).toHaveLength(2);
    await act(async () => fireEvent.click(screen.getByText("Reset to defaults")));
    await new Promise((resolve) => setTimeout(resolve, 0));
    process.off("unhandledRejection", onRejection);
    expect(onRefresh).not.toHaveBeenCalled();
    expect((screen.getByText("Reset to defaults") as HTMLButtonElement).disabled).toBe(false);
    expect(rejections).toEqual([failure]);
  });
});

describe("StatsView tabs", { timeout: 60_000 }, () => {
  it("opens the tab named in the address and keeps the Query Lab's inputs across tabs", async () => {
    window.history.replaceState(null, "", "/?view=stats&stats=query-lab");
    const rows = generateRows(50, 4);
    render(<StatsView snapshot={makeSnapshot(rows)} onRefresh={async () => {}} />);
    const search = screen.getByPlaceholderText("Tournament name or ID") as HTMLInputElement;
    fireEvent.change(search, { target: { value: "turbo" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Deep Dive" })));
    expect(screen.getByLabelText("Profit and loss distribution chart")).toBeTruthy();
    expect(document.querySelector("[data-chart=weekday]")!.textContent).toMatch(/^Sun:/);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Overview" })));
    expect(screen.getByText("Cumulative Performance")).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Query Lab" })));
    expect((screen.getByPlaceholderText("Tournament name or ID") as HTMLInputElement).value).toBe("turbo");
  });

  it("keeps the Overview hidden behind the other tabs and shows it again as it was, then with a newer snapshot", async () => {
    const rows = generateRows(40, 4);
    const { rerender } = render(<StatsView snapshot={makeSnapshot(rows)} onRefresh={async () => {}} />);
    const overview = screen.getByText("Cumulative Performance").closest(".stack-sm") as HTMLElement;
    expect(overview.className).toBe("stack-sm anim-in");
    fireEvent.change(screen.getByLabelText("Search Filtered Results"), { target: { value: "turbo" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Deep Dive" })));
    // The shown tab is the one block marked for the entry animation.
    expect(document.querySelectorAll(".page-stats .anim-in")).toHaveLength(1);
    expect(document.querySelector(".page-stats .anim-in")!.textContent).toContain("Day of Week Performance");
    expect(overview.style.display).toBe("none");
    expect(overview.className).toBe("stack-sm");

    rerender(<StatsView snapshot={makeSnapshot(rows.slice(0, 30))} onRefresh={async () => {}} />);
    expect(within(overview).getByText("40 entries in this slice")).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Overview" })));
    expect(screen.getByText("Cumulative Performance").closest(".stack-sm")).toBe(overview);
    expect(overview.style.display).toBe("");
    expect(overview.className).toBe("stack-sm anim-in");
    expect((screen.getByLabelText("Search Filtered Results") as HTMLInputElement).value).toBe("turbo");
    expect(within(overview).getByText("30 entries in this slice")).toBeTruthy();
    expect(screen.queryByText("Day of Week Performance")).toBeNull();
  });

  it.each([
    ["?stats=deep-dive", "Profit/Loss Distribution"],
    ["?stats=bogus", "Cumulative Performance"],
  ])("address %s opens %s", (query, text) => {
    window.history.replaceState(null, "", `/${query}`);
    render(<StatsView snapshot={makeSnapshot(generateRows(10, 1))} onRefresh={async () => {}} />);
    expect(screen.getByText(text)).toBeTruthy();
  });
});
