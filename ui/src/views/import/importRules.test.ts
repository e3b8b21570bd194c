import { describe, expect, it } from "vitest";
import { makeConfig, makeProgress } from "./configFixture";
import {
  backupStatus,
  confirmTitleId,
  exportStatus,
  firstRunConfig,
  hostSystemName,
  importSetupIssue,
  isClearConfirmed,
  progressPercent,
  progressStateLabel,
  restoreStatus,
  zoneChoices,
} from "./importRules";

describe("importSetupIssue", () => {
  it.each([
    [{ heroName: "   " }, "Enter your PokerStars player name before processing files."],
    [{ handHistoryDir: null }, "Choose a hand history directory before processing files."],
    [{ handHistoryDir: "" }, "Choose a hand history directory before processing files."],
    [{ tournamentSummaryDir: null }, "Choose a tournament summary directory before processing files."],
    [{}, null],
  ])("%j", (o, issue) => {
    expect(importSetupIssue(makeConfig(o))).toBe(issue);
  });
});

describe("firstRunConfig", () => {
  const fresh = makeConfig({ heroName: " ", handHistoryDir: null, tournamentSummaryDir: "", timezone: "America/New_York" });

  it("adopts the detected zone only for a fresh default configuration", () => {
    expect(firstRunConfig(fresh, "Europe/Paris").timezone).toBe("Europe/Paris");
    expect(firstRunConfig(fresh, "America/New_York")).toBe(fresh);
    const named = { ...fresh, heroName: "Hero" };
    expect(firstRunConfig(named, "Europe/Paris")).toBe(named);
    const withFolder = { ...fresh, handHistoryDir: "/hh" };
    expect(firstRunConfig(withFolder, "Europe/Paris")).toBe(withFolder);
    const otherZone = { ...fresh, timezone: "UTC" };
    expect(firstRunConfig(otherZone, "Europe/Paris")).toBe(otherZone);
  });
});

describe("small rules", () => {
  it("lists each zone once, sorted, without empty names", () => {
    expect(zoneChoices("Europe/Paris", "UTC", ["UTC", "", "America/Chicago", "Europe/Paris"])).toEqual([
      "America/Chicago",
      "Europe/Paris",
      "UTC",
    ]);
  });

  it.each([
    ["CLEAR DATA", true],
    ["  CLEAR DATA \t", true],
    ["clear data", false],
    ["CLEAR  DATA", false],
    ["", false],
  ])("typed %j confirms: %s", (typed, ok) => {
    expect(isClearConfirmed(typed)).toBe(ok);
  });

  it("builds the confirmation title id", () => {
    expect(confirmTitleId("Restore this database?")).toBe("action-confirm-restore-this-database-");
    expect(confirmTitleId("Copy full diagnostics?")).toBe("action-confirm-copy-full-diagnostics-");
  });

  it("reads the progress state and percent", () => {
    expect(progressPercent(makeProgress())).toBe(0);
    expect(progressPercent(makeProgress({ filesTotal: 3, filesProcessed: 1 }))).toBeCloseTo(33.333, 2);
    expect(progressStateLabel(makeProgress({ running: true, cancelled: true }))).toBe("Processing");
    expect(progressStateLabel(makeProgress({ cancelled: true }))).toBe("Cancelled");
    expect(progressStateLabel(makeProgress())).toBe("Idle");
  });

  it("writes the maintenance status lines", () => {
    expect(backupStatus({ message: "Database backup created", path: "/b/x.sqlite3" })).toBe("Database backup created: /b/x.sqlite3");
    expect(backupStatus({ message: "Database backup created", path: null })).toBe("Database backup created: created");
    expect(exportStatus({ message: "Database export created", path: null }, "/e.db")).toBe("Database export created: /e.db");
    expect(restoreStatus({ message: "Database restored", path: "/p" })).toBe("Database restored. Pre-restore backup: /p");
  });

  it("names the system the page runs on", () => {
    expect(hostSystemName({ platform: "Linux x86_64", userAgent: "Mozilla/5.0 (X11; Linux x86_64)" })).toBe("Linux");
    expect(hostSystemName({ platform: "Win32", userAgent: "" })).toBe("Windows");
    expect(hostSystemName(undefined)).toBe("Linux");
  });
});
