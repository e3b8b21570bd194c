import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { ChipPoint, EvPoint } from "../../backend/types";
import { makeRow, makeSnapshot } from "../testRows";
import { LiveView } from "./LiveView";

const client = vi.hoisted(() => ({
  getEvTimeline: vi.fn(),
  getChipHistory: vi.fn(),
}));
vi.mock("../../backend/client", () => ({ backendClient: client }));
vi.mock("../../charts", async (importOriginal) => ({ ...(await importOriginal<object>()), ...(await import("../chartMocks")) }));

const points = (count: number): ChipPoint[] =>
  Array.from({ length: count }, (_, i) => ({ t: `2024-03-10T10:${String(i).padStart(2, "0")}:00Z`, chips: 1000 + i, bb: 10 + i, handId: String(i) }));

beforeEach(() => {
  client.getEvTimeline.mockReset().mockResolvedValue([]);
  client.getChipHistory.mockReset().mockResolvedValue([]);
});

describe("LiveView", { timeout: 60_000 }, () => {
  it("shows empty states and a zero session as a gain, with no EV points when the timeline fails", async () => {
    client.getEvTimeline.mockRejectedValue("no timeline");
    const { container } = render(<LiveView snapshot={makeSnapshot([])} />);
    await act(async () => {});
    expect(screen.getByText("No active tournaments")).toBeTruthy();
    expect(screen.getByText("No recent finishes")).toBeTruthy();
    expect(screen.getByText("No events yet.")).toBeTruthy();
    const hero = container.querySelector(".hero-metric-lg")!;
    expect(hero.textContent).toBe("+$0.00");
    expect(hero.className).toContain("text-profit");
    expect(container.querySelector(".hero-strip .badge")!.textContent).toBe("0 Active // 0 Finished");
    expect(client.getEvTimeline).toHaveBeenCalledWith(10000);
    expect(container.querySelector("[data-chart=ev]")!.getAttribute("data-points")).toBe("0");
  });

  it("counts every finish but shows 100 cards and 12 events", async () => {
    const recent = Array.from({ length: 130 }, (_, i) =>
      makeRow({ tournamentId: String(5000 + i), endTime: new Date(Date.UTC(2024, 2, 1, 0, i)).toISOString() }),
    );
    const live = [makeRow({ status: "Live", endTime: null, finishPosition: null, buyIn: 20, baseBuyIn: 20, profit: -20, baseProfit: -20 })];
    const { container } = render(<LiveView snapshot={makeSnapshot([...live, ...recent])} />);
    await act(async () => {});
    expect(container.querySelector(".hero-strip .badge")!.textContent).toBe("1 Active // 130 Finished");
    expect(container.querySelectorAll(".tournament-card.compact")).toHaveLength(100);
    expect(container.querySelectorAll(".event-row")).toHaveLength(12);
    // The event stream takes the first twelve received, newest first.
    const first = container.querySelector(".event-row .event-meta")!.textContent;
    expect(first).toContain("finish // ");
  });

  it("sums the session's base amounts in the hero", async () => {
    const rows = [
      makeRow({ status: "Live", baseBuyIn: 55, basePrizeAmount: 0, baseBountiesWon: 18.75 }),
      makeRow({ baseBuyIn: 22, basePrizeAmount: 156.5, baseBountiesWon: 12.5 }),
      makeRow({ baseBuyIn: 109, basePrizeAmount: 0, baseBountiesWon: 0 }),
    ];
    const { container } = render(<LiveView snapshot={makeSnapshot(rows)} />);
    await act(async () => {});
    expect(container.querySelector(".hero-metric-lg")!.textContent).toBe("+$1.75");
    expect([...container.querySelectorAll(".mini-value")].map((el) => el.textContent)).toEqual(["$186", "$156.5", "$31.25"]);
  });

  it("toggles the live sort row", async () => {
    render(<LiveView snapshot={makeSnapshot([])} />);
    await act(async () => {});
    const row = screen.getAllByText(/\[TIME\]/)[0].closest(".sort-row") as HTMLElement;
    const time = within(row).getByText(/\[TIME\]/);
    fireEvent.click(time);
    expect(time.className).toBe("active");
    expect(time.querySelector("svg")!.getAttribute("class")).toContain("chevron-down");
    fireEvent.click(time);
    expect(time.querySelector("svg")!.getAttribute("class")).toContain("chevron-up");
    const buyIn = within(row).getByText(/\[BUY-IN\]/);
    fireEvent.click(buyIn);
    expect(buyIn.className).toBe("active");
    expect(buyIn.querySelector("svg")!.getAttribute("class")).toContain("chevron-down");
  });

  it("renders live and finished cards", async () => {
    const rows = [
      makeRow({ name: "Deep Run", status: "Live", stackBb: -3, chipHistory: points(3).map((p, i) => ({ ...p, bb: [5, 12, 15][i] })), totalPlayers: 1834, handsCount: 0, stackChips: 0, lastPlayedAt: null, bountiesWon: 0 }),
      makeRow({ name: "Winner", finishPosition: 1, totalPlayers: 0, prizeAmount: 100, bountiesWon: 5, profit: 94, buyIn: 11, currency: "EUR" }),
      makeRow({ name: "No Place", finishPosition: null, totalPlayers: 50, entryNumber: 3 }),
    ];
    render(<LiveView snapshot={makeSnapshot(rows)} />);
    await act(async () => {});
    const card = (name: string) => screen.getByTitle(name).closest("article") as HTMLElement;
    const live = card("Deep Run");
    expect(live.className).toBe("tournament-card reference-tournament-card retro-card live");
    expect(live.querySelector(".live-stack-readout")!.textContent).toBe("0 BB");
    expect(live.querySelector(".trend-indicator")!.getAttribute("aria-label")).toBe("Stack trend up");
    expect(live.querySelector(".reference-live-status-row")!.textContent).toContain("Field 1,834");
    const winner = card("Winner");
    expect(winner.querySelector(".finish-box")!.className).toBe("finish-box winner");
    expect(winner.querySelector(".tournament-meta")!.textContent).toBe("+€5.00 KOPKO€11.00 BI");
    expect(winner.querySelector(".tournament-return")!.textContent).toBe("€105");
    expect(card("No Place [3]").querySelector(".finish-box")!.textContent).toBe("-50");
    expect(screen.getByText(/No Place finished - for/)).toBeTruthy();
  });

  it("opens a tournament's details, loads its chip history and closes on Escape", async () => {
    let answer: (points: ChipPoint[]) => void = () => {};
    client.getChipHistory.mockReturnValue(new Promise<ChipPoint[]>((resolve) => (answer = resolve)));
    render(<LiveView snapshot={makeSnapshot([makeRow({ name: "Hot $22", tournamentId: "77", chipHistory: points(1) })])} />);
    await act(async () => {});
    const card = screen.getByTitle("Hot $22").closest("article") as HTMLElement;
    card.focus();
    fireEvent.keyDown(card, { key: "Enter" });
    const dialog = screen.getByRole("dialog", { name: "Hot $22 details" });
    expect(document.body.classList.contains("modal-open")).toBe(true);
    expect(within(dialog).getByText("No chip history data recorded.")).toBeTruthy();
    expect(client.getChipHistory).toHaveBeenCalledWith("77", 1000);
    expect(document.activeElement).toBe(within(dialog).getByRole("button", { name: /CLOSE/ }));
    await act(async () => answer(points(40)));
    expect(dialog.querySelector("[data-chart=chip]")!.getAttribute("data-points")).toBe("40");

    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.body.classList.contains("modal-open")).toBe(false);
    expect(document.activeElement).toBe(card);
  });

  it("keeps every key of the open details to itself, with the focus inside or dropped on the page", async () => {
    render(<LiveView snapshot={makeSnapshot([makeRow({ name: "Hot" })])} />);
    await act(async () => {});
    const card = screen.getByTitle("Hot").closest("article") as HTMLElement;
    card.focus();
    fireEvent.keyDown(card, { key: "Enter" });
    const dialog = screen.getByRole("dialog");
    const close = within(dialog).getByRole("button", { name: /CLOSE/ });
    // A handler of the page behind the dialog, as a shortcut would be.
    const behind: string[] = [];
    const listen = (event: KeyboardEvent) => behind.push(event.key);
    window.addEventListener("keydown", listen);
    try {
      // On the CLOSE button, and on the page's body, where the focus can fall.
      for (const [on, key, shiftKey] of [
        ["close", "Tab", false],
        ["close", "Tab", true],
        ["close", "ArrowDown", false],
        ["page", "Enter", false],
        ["page", " ", false],
        ["page", "Tab", true],
      ] as const) {
        if (on === "page") close.blur();
        const kept = fireEvent.keyDown(on === "page" ? document.body : close, { key, shiftKey });
        if (key === "Tab") {
          expect(kept, `${key} on ${on} goes round the dialog`).toBe(false);
          expect(document.activeElement).toBe(close);
        }
      }
      expect(behind).toEqual([]);
      expect(screen.getByRole("dialog")).toBe(dialog);
    } finally {
      window.removeEventListener("keydown", listen);
    }
    fireEvent.keyDown(close, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(card);
  });

  it("closes the details from the backdrop and the CLOSE button, and keeps snapshot points when loading fails", async () => {
    client.getChipHistory.mockRejectedValue("database connection mutex was poisoned");
    const { container } = render(<LiveView snapshot={makeSnapshot([makeRow({ name: "Hot", chipHistory: points(3) })])} />);
    await act(async () => {});
    fireEvent.click(screen.getByTitle("Hot"));
    await act(async () => {});
    expect(document.querySelector("[data-chart=chip]")!.getAttribute("data-points")).toBe("3");
    fireEvent.click(document.querySelector(".tournament-detail-backdrop")!);
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.keyDown(container.querySelector("article")!, { key: " " });
    fireEvent.click(screen.getByRole("button", { name: /CLOSE/ }));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("filters card EV points to the session and expands both graphs", async () => {
    const ev = (tournamentId: string) => ({ tournamentId, playedAt: "2024-03-10T10:00:00Z", handId: "h", actualBb: 1, evBb: 1, actualChips: 1, evChips: 1, wasAllIn: true }) as EvPoint;
    client.getEvTimeline.mockResolvedValue([ev("1"), ev("2"), ev("9")]);
    const { container } = render(<LiveView snapshot={makeSnapshot([makeRow({ tournamentId: "1" }), makeRow({ tournamentId: "2", status: "Live" })])} />);
    await act(async () => {});
    expect(container.querySelector(".graph-body [data-chart=ev]")!.getAttribute("data-points")).toBe("2");
    fireEvent.click(screen.getByTitle("Expand EV vs Real (BB)"));
    expect(screen.getByText("Expected Value (BB)")).toBeTruthy();
    const modalEv = container.querySelector(".graph-modal [data-chart=ev]")!;
    expect([modalEv.getAttribute("data-points"), modalEv.getAttribute("data-large")]).toEqual(["3", "yes"]);
    fireEvent.click(screen.getByTitle("Close graph"));
    expect(container.querySelector(".graph-modal")).toBeNull();
    fireEvent.click(screen.getByTitle("Expand Cash Flow"));
    expect(screen.getByText("Cash Flow Analysis")).toBeTruthy();
    fireEvent.click(container.querySelector(".modal-card")!);
    expect(container.querySelector(".graph-modal")).not.toBeNull();
    fireEvent.click(container.querySelector(".modal-backdrop")!);
    expect(container.querySelector(".graph-modal")).toBeNull();
  });

  it("drops an EV answer overtaken by a reload", async () => {
    const answers: ((points: EvPoint[]) => void)[] = [];
    client.getEvTimeline.mockImplementation(() => new Promise((resolve) => answers.push(resolve)));
    const rows = [makeRow({ tournamentId: "1" })];
    const { container, rerender } = render(<LiveView snapshot={makeSnapshot(rows)} />);
    rerender(<LiveView snapshot={makeSnapshot(rows, { updatedAt: "2024-04-01T00:00:00Z" })} />);
    const ev = { tournamentId: "1", playedAt: "x", handId: "h", actualBb: 1, evBb: null, actualChips: 1, evChips: null, wasAllIn: false };
    await act(async () => answers[1]([ev]));
    await act(async () => answers[0]([ev, ev, ev]));
    expect(container.querySelector("[data-chart=ev]")!.getAttribute("data-points")).toBe("1");
  });
});
