export const fallbackZones: readonly string[] = Object.freeze([
  "America/Halifax",
  "America/New_York",
  "America/Chicago",
  "America/Denver",
  "America/Los_Angeles",
  "America/Toronto",
  "UTC",
  "Europe/London",
  "Europe/Berlin",
  "Europe/Paris",
  "Europe/Moscow",
  "Asia/Kolkata",
  "Asia/Shanghai",
  "Asia/Tokyo",
  "Australia/Sydney",
]);

export function resolveDetectedZone(resolve: () => string | undefined = () =>
  Intl.DateTimeFormat().resolvedOptions().timeZone): string {
  try {
    return resolve() || "UTC";
  } catch {
    return "UTC";
  }
}

type SupportedValues = (key: "timeZone") => string[];

export function buildZoneList(
  supported: SupportedValues | null | undefined = (Intl as { supportedValuesOf?: SupportedValues }).supportedValuesOf,
): string[] {
  let zones: readonly string[];
  try {
    const offered = supported?.("timeZone");
    zones = offered && offered.length > 0 ? offered : fallbackZones;
  } catch {
    zones = fallbackZones;
  }
  return [...new Set([...zones, "UTC"])].sort((a, b) => a.localeCompare(b));
}

export const detectedZone: string = resolveDetectedZone();

// Sorting every zone the engine knows takes a collator and hundreds of
// comparisons: done when the settings form first lists them, not at start.
let zoneListMade: readonly string[] | null = null;
export function zoneList(): readonly string[] {
  zoneListMade ??= Object.freeze(buildZoneList());
  return zoneListMade;
}
