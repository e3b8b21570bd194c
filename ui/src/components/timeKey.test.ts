import { describe, expect, it } from "vitest";
import { timeValue } from "../format";
import { seededRandom } from "../views/testRows";
import { timeKey } from "./timeKey";

const pad = (value: number, width = 2) => String(value).padStart(width, "0");

describe("timeKey", () => {
  it.each([
    "2024-03-10T18:00:00+00:00",
    "2024-03-10T18:00:00Z",
    "2024-03-10T18:00:00.250Z",
    "2024-03-10T18:00:00.250-05:30",
    "2024-02-29T23:59:59+14:00",
    "2024-02-30T00:00:00Z",
    "2023-02-29T00:00:00Z",
    "2024-04-31T12:00:00+02:00",
    "2024-01-01T24:00:00Z",
    "2024-01-01T23:60:00Z",
    "2024-13-01T00:00:00Z",
    "2024-00-10T00:00:00Z",
    "2024-01-00T00:00:00Z",
    "2024-01-32T00:00:00Z",
    "2024-01-31T00:00:00+24:00",
    "2024-01-31T00:00:00+14:60",
    "2024-01-31T00:00:00-00:00",
    "0000-01-01T00:00:00Z",
    "0099-12-31T00:00:00Z",
    "1969-12-31T23:59:59Z",
    "2024-01-01T00:00:00.5Z",
    "2024-01-01T00:00:00.1234Z",
    "2024-01-01T00:00:00.12aZ",
    "2024-01-01T10:00:00",
    "2024-01-01 10:00:00Z",
    "2024-01-01t10:00:00Z",
    "2024-01-01T10:00:00+0200",
    "2024-01-01T10:00:00+02:00 ",
    "2024-01-0xT10:00:00Z",
    "20x4-01-01T10:00:00Z",
    "+002024-01-01T00:00:00Z",
    "2024-03-10",
    "not a time",
    "",
  ])("reads %j as the date parser does", (text) => {
    expect(timeKey(text)).toBe(timeValue(text));
  });

  it("reads missing texts as 0", () => {
    expect(timeKey(null)).toBe(0);
    expect(timeKey(undefined)).toBe(0);
  });

  it("reads generated times of every form as the date parser does", () => {
    const random = seededRandom(3);
    const pick = (count: number) => Math.floor(random() * count);
    for (let i = 0; i < 3000; i += 1) {
      const date = `${pad(1900 + pick(250), 4)}-${pad(1 + pick(12))}-${pad(1 + pick(31))}`;
      const clock = `${pad(pick(24))}:${pad(pick(60))}:${pad(pick(60))}`;
      const fraction = pick(3) === 0 ? `.${pad(pick(1000), 3)}` : "";
      const zone = pick(3) === 0 ? "Z" : `${pick(2) === 0 ? "+" : "-"}${pad(pick(15))}:${pad(pick(60))}`;
      const text = `${date}T${clock}${fraction}${zone}`;
      expect(timeKey(text), text).toBe(timeValue(text));
    }
  });
});
