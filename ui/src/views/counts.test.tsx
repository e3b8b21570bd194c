// Every count the page writes is grouped as its amounts are: 3,525 entries
// beside $1,212.46, never 3525.
import { cleanup, render } from "@testing-library/react";
import type { ReactElement } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ImportProgress } from "../backend/types";
import { ResultsTable } from "../components/ResultsTable";
import { bulkPlan, reEntriesText } from "./adjust/adjustment";
import { ImportStrip } from "./import/ImportStrip";
import { LiveView } from "./live/LiveView";
import { TournamentCard } from "./live/TournamentCard";
import { StatsView } from "./stats/StatsView";
import { generateRows, makeRow, makeSnapshot } from "./testRows";

vi.mock("../charts", async (importOriginal) => ({ ...(await importOriginal<object>()), ...(await import("./chartMocks")) }));
vi.mock("../backend/client", () => ({
  backendClient: { getEvTimeline: () => Promise.resolve([]), getChipHistory: () => new Promise(() => undefined) },
}));

afterEach(cleanup);

const grouped = "\\d{1,3}(,\\d{3})+";
const many = (count: number) => Array.from({ length: count }, (_, i) => makeRow({ tournamentId: String(7000 + i) }));
const progress = { running: true, filesProcessed: 1200, filesTotal: 3525 } as ImportProgress;

describe("counts", { timeout: 60_000 }, () => {
  // 3,000 entries over 1,500 days: more than a thousand tracked days.
  const history = makeSnapshot(generateRows(3000, 4, 1500));
  const cases: [string, () => ReactElement, string, RegExp][] = [
    ["the Stats slice", () => <StatsView snapshot={history} onRefresh={async () => {}} />, ".stats-filter-summary", new RegExp(`${grouped} entries in this slice$`)],
    ["the Stats tracked days", () => <StatsView snapshot={history} onRefresh={async () => {}} />, ".stats-hero-subtitle", new RegExp(`^Historical archive \\(${grouped} tracked days\\)$`)],
    ["a cut results table", () => <ResultsTable tournaments={many(1234)} initialLimit={200} />, ".table-toolbar", /200 of 1,234 records/],
    ["the Live badge", () => <LiveView snapshot={makeSnapshot(many(1200))} />, ".hero-strip .badge", /^0 Active \/\/ 1,200 Finished$/],
    ["a Live card's place beside its field", () => <TournamentCard tournament={makeRow({ finishPosition: 1439, totalPlayers: 2322 })} />, ".finish-box", /^1,4392,322$/],
    ["the import strip", () => <ImportStrip progress={progress} />, ".import-strip", /^Processing 1,200\/3,525$/],
  ];

  it.each(cases)("%s", (_name, view, selector, text) => {
    const { container } = render(view());
    expect(container.querySelector(selector)?.textContent).toMatch(text);
  });

  it("in the Adjust view's texts", () => {
    const rows = many(1200);
    expect(reEntriesText(1200)).toBe("1,200 re-entries");
    expect(bulkPlan(rows, { kind: "complete" })?.label).toMatch(/\(1,200\)$/);
  });
});
