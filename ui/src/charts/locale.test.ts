// Charts write their numbers and names as the rest of the page does: in the
// page's one locale, here German, whatever the chart library would write.
import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("../format/locale", () => ({ pageLocale: "de-DE", choosePageLocale: () => "de-DE" }));

const { setDisplayZone } = await import("../format");
const { buildBarOption } = await import("./BarChart");
const { buildMultiLineOption } = await import("./MultiLineChart");
const { buildDayOfWeekOption } = await import("./DayOfWeekPerformanceChart");
const { buildEvOption } = await import("./SessionEvGraph");
const { buildChipOption } = await import("./TournamentChipGraph");
const { buildCalendarOption } = await import("./SessionCalendar");
const { sessionCalendarRows } = await import("./seriesBuilders");
const { axisLabels, drawnTexts } = await import("./testing/axisLabels");
const { defaultChartTheme: theme } = await import("./theme");

afterEach(() => setDisplayZone(null));

const money = (value: number) => String(value);
const days = (values: number[]) => values.map((value, i) => ({ label: `2024-03-${String(i + 1).padStart(2, "0")}`, value }));
const start = Date.parse("2024-03-10T18:00:00Z");
const at = (i: number) => new Date(start + i * 60_000).toISOString();

describe("value axes in the page's locale", () => {
  // What each chart's value axis showed under a German page: 1,500 and 200,000.
  const cases: [string, () => object, RegExp][] = [
    ["a bar chart of large sums", () => buildBarOption(theme, "Bars", days([-1_500, 200_000, 48_000]), undefined, money), /^-?\d{1,3}(\.\d{3})+$|^0$/],
    ["a bar chart of small fractions", () => buildBarOption(theme, "Bars", days([0.2, 1.7, 2.4]), undefined, money), /^\d(,\d)?$/],
    ["a line chart", () => buildMultiLineOption(theme, "Lines", [{ label: "Net", color: "#000", points: days([1_200, 9_800, 4_000]) }], money), /^\d{1,3}(\.\d{3})*$/],
    [
      "the weekday chart",
      () => buildDayOfWeekOption(theme, [{ label: "Sun", count: 2, total: 12_000, average: 6_000 }, { label: "Mon", count: 1, total: -3_000, average: -3_000 }], money),
      /^-?\d{1,3}(\.\d{3})*$/,
    ],
    ["the EV chart", () => buildEvOption(theme, Array.from({ length: 20 }, (_, i) => [at(i), i * 150, i * 140, `h${i}`, "T1", 0] as [string, number, number, string, string, number])), /^\d{1,3}(\.\d{3})*$/],
  ];

  it.each(cases)("%s", (_name, option, form) => {
    const labels = axisLabels(option(), "yAxis");
    expect(labels.length, labels.join(" | ")).toBeGreaterThanOrEqual(2);
    for (const label of labels) expect(label, labels.join(" | ")).toMatch(form);
  });

  it("writes the crosshair's value in the page's locale", () => {
    const option = buildBarOption(theme, "Bars", days([1, 2]), undefined, money);
    const pointer = (value: number) => option.yAxis.axisPointer.label.formatter({ value });
    expect([pointer(1_234.4), pointer(-2.5), pointer(Number.NaN)]).toEqual(["1.234", "-2,50", ""]);
  });
});

describe("chart texts in the page's locale", () => {
  // The slider's end labels read in the display zone as the axis does, not in the machine's (UTC here).
  it.each([
    ["within a day", 1, "14:00"],
    ["across days", 60, "10. März, 14:00"],
  ])("writes the zoom slider's times %s in the display zone", (_name, minutesApart, text) => {
    setDisplayZone("America/New_York");
    const time = (i: number) => new Date(start + i * minutesApart * 60_000).toISOString();
    const ev = buildEvOption(theme, Array.from({ length: 100 }, (_, i) => [time(i), i, i, `h${i}`, "T1", 0] as [string, number, number, string, string, number]));
    const chips = buildChipOption(theme, Array.from({ length: 100 }, (_, i) => [time(i), 1_000 + i, i, `h${i}`] as [string, number, number, string]));
    for (const option of [ev, chips]) {
      const slider = option.dataZoom[1] as { labelFormatter?: (value: number) => string };
      expect(slider.labelFormatter?.(start + 30_000)).toBe(text);
    }
  });

  it("groups the chip chart's peak and low markers", () => {
    setDisplayZone("UTC");
    const rows = [[at(0), 20_000, 100, "h0"], [at(1), 113_125, 565.6, "h1"], [at(2), 1_500, 7.5, "h2"]] as [string, number, number, string][];
    const texts = drawnTexts(buildChipOption(theme, rows));
    expect(texts).toEqual(expect.arrayContaining(["113.125", "1.500"]));
    expect(texts).not.toContain("113125");
  });

  it("names the calendar's months and weekdays in the page's language", () => {
    const sessions = [{ date: "2024-03-05", profit: 12, tournaments: 2, buyIns: 22, cashes: 30, bounties: 4 }];
    const texts = drawnTexts(buildCalendarOption(theme, 2024, sessions, sessionCalendarRows(sessions), null), { width: 900, height: 300 });
    expect(texts).toEqual(expect.arrayContaining(["Jan", "Mär", "Dez", "D"]));
    expect(texts).not.toContain("Mar");
  });
});
