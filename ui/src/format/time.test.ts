import { afterEach, describe, expect, it } from "vitest";
import { setDisplayZone } from "./settings";
import {
  formatAge,
  formatClockTime,
  formatDateTime,
  formatDayLabel,
  localDateText,
  timeValue,
} from "./time";

// The test run's own zone is UTC (see the test script).
afterEach(() => setDisplayZone(null));

describe("formatDateTime", () => {
  it("shows empty as a dash and unreadable text unchanged", () => {
    expect(formatDateTime("")).toBe("-");
    expect(formatDateTime(null)).toBe("-");
    expect(formatDateTime("not a date")).toBe("not a date");
  });

  it.each([
    ["America/New_York", "2026-06-21T18:02:00+00:00", "Jun 21, 02:02 PM"],
    ["Europe/Berlin", "2026-06-21T18:02:00.123+00:00", "Jun 21, 08:02 PM"],
    ["Asia/Tokyo", "2026-06-21T18:02:00+00:00", "Jun 22, 03:02 AM"],
    // Clocks change in New York at 2:00 local time on 8 March and 1 November 2026.
    ["America/New_York", "2026-03-08T06:59:00+00:00", "Mar 8, 01:59 AM"],
    ["America/New_York", "2026-03-08T07:00:00+00:00", "Mar 8, 03:00 AM"],
    ["America/New_York", "2026-11-01T05:30:00+00:00", "Nov 1, 01:30 AM"],
    ["America/New_York", "2026-11-01T06:30:00+00:00", "Nov 1, 01:30 AM"],
  ])("in %s shows %s as %s", (zone, text, expected) => {
    setDisplayZone(zone);
    expect(formatDateTime(text)).toBe(expected);
  });

  it("uses the machine's zone when the zone is blank or unknown", () => {
    setDisplayZone(" ");
    expect(formatDateTime("2026-06-21T18:02:00+00:00")).toBe("Jun 21, 06:02 PM");
    setDisplayZone("Not/AZone");
    expect(formatDateTime("2026-06-21T18:02:00+00:00")).toBe("Jun 21, 06:02 PM");
  });
});

describe("day labels and local dates", () => {
  it("shows the date written in the text in every zone", () => {
    for (const zone of ["America/Los_Angeles", "Asia/Tokyo", "UTC"]) {
      setDisplayZone(zone);
      expect(formatDayLabel("2026-06-21T23:30:00+00:00")).toBe("Sun, Jun 21");
    }
  });

  it.each([
    ["", "-"],
    [null, "-"],
    ["2026-06-21", "Sun, Jun 21"],
    ["2026-06", "Mon, Jun 1"],
    ["2026-00-00", "Thu, Jan 1"],
    ["someday", "someday"],
  ])("formatDayLabel(%s) is %s", (text, expected) => {
    expect(formatDayLabel(text)).toBe(expected);
  });

  it("reads times, treating unreadable ones as 0", () => {
    expect(timeValue("2026-06-21T18:02:00+00:00")).toBe(Date.UTC(2026, 5, 21, 18, 2));
    expect(timeValue("2026-06-21T18:02:00.123456789+00:00")).toBe(Date.UTC(2026, 5, 21, 18, 2, 0, 123));
    expect(timeValue("")).toBe(0);
    expect(timeValue(undefined)).toBe(0);
    expect(timeValue("soon")).toBe(0);
    expect(localDateText(Date.UTC(2026, 0, 5, 12))).toBe("2026-01-05");
  });

  it("formats ages and clock times of single entries", () => {
    const now = Date.UTC(2026, 5, 21, 12, 0, 0);
    expect(formatAge(null, now)).toBe("now");
    expect(formatAge("bad", now)).toBe("now");
    expect(formatAge("2026-06-21T12:00:30+00:00", now)).toBe("0s");
    expect(formatAge("2026-06-21T11:59:01+00:00", now)).toBe("59s");
    expect(formatAge("2026-06-21T11:01:00+00:00", now)).toBe("59m");
    expect(formatAge("2026-06-21T09:00:00+00:00", now)).toBe("3h");
    expect(formatClockTime("2026-06-21T18:02:00+00:00")).toBe("06:02 PM");
    expect(formatClockTime(undefined)).toBe("??:??");
  });
});
