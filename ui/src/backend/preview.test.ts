import { describe, expect, it } from "vitest";
import { createPreviewBackend } from "./preview";

describe("previewBackend", () => {
  it("builds the sample snapshot", () => {
    const preview = createPreviewBackend();
    const snapshot = preview.getDashboard();
    expect(snapshot.config.heroName).toBe("SampleHero");
    expect(snapshot.tournaments).toHaveLength(6);
    expect(snapshot.liveTournaments.map((t) => t.tournamentId)).toEqual(["3918201110", "3918201124"]);
    expect(snapshot.recentFinishes).toHaveLength(4);
    expect(snapshot.lifetime).toEqual({ hands: 216 + 184 + 92 + 122 + 260 + 61, allInHands: 19, evChips: 0 });
    expect(snapshot.sessions.map((d) => d.date)).toEqual([
      "2026-06-21", "2026-06-20", "2026-06-19", "2026-06-18", "2026-06-17", "2026-06-16",
    ]);
    const warmUp = snapshot.tournaments[0];
    expect(warmUp).toMatchObject({
      fee: 8.72,
      bountyBuyIn: 54.5,
      endTime: null,
      accountingDate: "2026-06-21",
      stackChips: 142.4 * 1200,
      bountyCount: 0,
    });
    expect(snapshot.tournaments[2]).toMatchObject({ endTime: "2026-06-20T21:21:00", bountyBuyIn: 0, bountyCount: 3 });
  });

  it("runs an import that stays at 42 of 388 files until cancelled", () => {
    const preview = createPreviewBackend();
    expect(preview.getImportProgress()).toMatchObject({ running: false, filesTotal: 0, estimate: null });
    expect(preview.startImport({ range: "30d", days: 30, startDate: null, endDate: null }).eligibleFiles).toBe(388);
    expect(preview.getImportProgress()).toMatchObject({ running: true, filesProcessed: 42, filesTotal: 388 });
    expect(preview.getImportProgress().currentPath).toBe("C:\\PokerStars\\HandHistory\\SampleHero\\HH_20260621.txt");
    expect(preview.cancelImport()).toBe(false);
    expect(preview.getImportProgress()).toMatchObject({ running: false, cancelled: true, currentPath: null });
  });

  it("keeps a saved configuration for the next snapshot", () => {
    const preview = createPreviewBackend();
    preview.saveConfig({ ...preview.getDashboard().config, timezone: "Europe/Berlin" });
    expect(preview.getDashboard().config.timezone).toBe("Europe/Berlin");
  });

  it("cuts chip histories to their last points", () => {
    const preview = createPreviewBackend();
    expect(preview.getChipHistory("3918200981", 2).map((p) => p.handId)).toEqual(["3", "4"]);
    expect(preview.getChipHistory("3918200981", 1000)).toHaveLength(4);
    expect(preview.getChipHistory("nope", 10)).toEqual([]);
  });

  it("adjusts, resets and removes entries", () => {
    const preview = createPreviewBackend();
    const row = preview.getDashboard().tournaments[1];
    preview.adjustTournament({
      ...row,
      buyIn: 55,
      prizeAmount: 100,
      bountiesWon: 10,
      endTime: "2026-06-21T22:00:00",
      status: "Finished",
    });
    const adjusted = preview.getDashboard().tournaments[1];
    expect(adjusted).toMatchObject({ profit: 55, adjusted: true, lastPlayedAt: "2026-06-21T22:00:00" });
    expect(adjusted.baseProfit).toBe(0);
    preview.resetTournamentFromImport(row.tournamentId, 1);
    expect(preview.getDashboard().tournaments[1]).toMatchObject({ adjusted: false, profit: 55 });
    preview.deleteTournament(row.tournamentId, 1);
    expect(preview.getDashboard().tournaments).toHaveLength(5);
  });

  it("clears only the progress summary", () => {
    const preview = createPreviewBackend();
    preview.startImport({ range: "all", days: null, startDate: null, endDate: null });
    preview.clearData();
    expect(preview.getDashboard().tournaments).toHaveLength(6);
    expect(preview.getImportProgress().summary.handsImported).toBe(0);
  });

  it("writes a diagnostics text", () => {
    const preview = createPreviewBackend();
    const plain = preview.getDiagnosticsBundle(null, false).split("\n");
    expect(plain.slice(0, 2)).toEqual(["Chiplore Diagnostics", "=".repeat(20)]);
    expect(plain).toContain("Database: browser-preview.sqlite3");
    expect(plain).toContain("Client Context: <none>");
    expect(plain).toContain("Redaction: disabled");
    expect(plain.at(-1)).toBe("Tournaments: 6");
    const redacted = preview.getDiagnosticsBundle("React error boundary: x", true);
    expect(redacted).toContain("Database: [redacted browser preview path]");
    expect(redacted).toContain("Client Context: React error boundary: x");
  });

  it("answers the maintenance actions with sample results", () => {
    const preview = createPreviewBackend();
    expect(preview.restoreDatabase("/x/a.sqlite3")).toEqual({
      message: "Database restored",
      path: "/x/a.sqlite3.pre-restore-backup.sqlite3",
    });
    expect(preview.exportDatabase("/x/b.sqlite3")).toEqual({ message: "Database export created", path: "/x/b.sqlite3" });
  });
});
