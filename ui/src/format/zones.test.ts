import { describe, expect, it } from "vitest";
import { buildZoneList, fallbackZones, resolveDetectedZone } from "./zones";

describe("zones", () => {
  it("adds UTC exactly once and sorts the list", () => {
    expect(buildZoneList(() => ["Europe/Paris", "America/Chicago"])).toEqual([
      "America/Chicago",
      "Europe/Paris",
      "UTC",
    ]);
    expect(buildZoneList(() => ["UTC", "Asia/Tokyo"]).filter((zone) => zone === "UTC")).toHaveLength(1);
  });

  it("falls back to the fifteen zones when the list is missing, empty or fails", () => {
    const sorted = [...fallbackZones].sort((a, b) => a.localeCompare(b));
    expect(buildZoneList(null)).toEqual(sorted);
    expect(buildZoneList(() => [])).toEqual(sorted);
    expect(
      buildZoneList(() => {
        throw new Error("no");
      }),
    ).toEqual(sorted);
    expect(fallbackZones).toHaveLength(15);
  });

  it("detects UTC when the machine reports no zone", () => {
    expect(resolveDetectedZone(() => "Europe/London")).toBe("Europe/London");
    expect(resolveDetectedZone(() => undefined)).toBe("UTC");
    expect(
      resolveDetectedZone(() => {
        throw new Error("no");
      }),
    ).toBe("UTC");
  });
});
