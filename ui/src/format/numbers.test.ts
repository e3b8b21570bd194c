import { describe, expect, it } from "vitest";
import {
  currencySymbol,
  formatBuyInLevel,
  formatDuration,
  formatMoney,
  formatNumber,
  formatOrdinal,
  formatPercent,
  formatSignedMoney,
  formatBaseMoney,
} from "./numbers";
import { setBaseCurrency } from "./settings";

describe("money", () => {
  it.each([
    [5, "USD", "$5.00"],
    [100, "USD", "$100"],
    [150.5, "USD", "$150.5"],
    [1234.567, "USD", "$1,234.57"],
    [-12.5, "EUR", "-€12.50"],
    [3, "JPY", "$3.00"],
    [3, "eur", "$3.00"],
    [99.999, "USD", "$100.00"],
    [-0.001, "USD", "-$0.00"],
    [20, "GBP", "£20.00"],
    [-2500, "CAD", "-C$2,500"],
  ])("formatMoney(%s, %s) is %s", (amount, currency, expected) => {
    expect(formatMoney(amount, currency)).toBe(expected);
  });

  it("defaults to dollars and signs with a plus from zero up", () => {
    expect(formatMoney(7)).toBe("$7.00");
    expect(formatSignedMoney(0)).toBe("+$0.00");
    expect(formatSignedMoney(-1)).toBe("-$1.00");
    expect(formatSignedMoney(250, "EUR")).toBe("+€250");
  });

  it("formats base amounts in the base currency in force, dollars when blank", () => {
    setBaseCurrency("GBP");
    expect(formatBaseMoney(12)).toBe("£12.00");
    setBaseCurrency("  ");
    expect(formatBaseMoney(12)).toBe("$12.00");
    setBaseCurrency(null);
    expect(formatBaseMoney(-150)).toBe("-$150");
  });

  it("knows only the three symbols, by exact code", () => {
    expect(["EUR", "GBP", "CAD", "USD", "Eur", "constructor"].map(currencySymbol)).toEqual([
      "€",
      "£",
      "C$",
      "$",
      "$",
      "$",
    ]);
  });
});

describe("numbers", () => {
  it.each([
    [0, "+0.0%"],
    [12.345, "+12.3%"],
    [-4, "-4.0%"],
    [1234.56, "+1234.6%"],
  ])("formatPercent(%s) is %s", (value, expected) => {
    expect(formatPercent(value)).toBe(expected);
  });

  it("formats numbers with grouping and exact decimals", () => {
    expect(formatNumber(1234567)).toBe("1,234,567");
    expect(formatNumber(12.345, 1)).toBe("12.3");
    expect(formatNumber(3, 2)).toBe("3.00");
  });

  it.each([
    [1, "1st"], [2, "2nd"], [3, "3rd"], [4, "4th"], [11, "11th"], [12, "12th"], [13, "13th"],
    [21, "21st"], [22, "22nd"], [111, "111th"], [112, "112th"], [101, "101st"], [0, "-"], [-3, "-"],
    [1439, "1,439th"], [2312, "2,312th"], [100001, "100,001st"],
    [null, "-"], [undefined, "-"],
  ])("formatOrdinal(%s) is %s", (value, expected) => {
    expect(formatOrdinal(value)).toBe(expected);
  });

  it.each([
    [0, "0s"], [-5, "0s"], [59, "59s"], [60, "1m"], [61, "1m 1s"], [98, "1m 38s"], [3600, "60m"],
  ])("formatDuration(%s) is %s", (value, expected) => {
    expect(formatDuration(value)).toBe(expected);
  });

  it("formats buy-in levels in dollars whatever the currency", () => {
    expect(formatBuyInLevel(1050)).toBe("$1,050");
    expect(formatBuyInLevel(5.5)).toBe("$5.5");
    expect(formatBuyInLevel(11)).toBe("$11");
  });
});

describe("values the back end could not compute", () => {
  // Non-finite numbers arrive as null; none of them may throw or print NaN.
  const formatters: Array<[string, (value: number | null | undefined) => string]> = [
    ["formatMoney", (v) => formatMoney(v)],
    ["formatSignedMoney", (v) => formatSignedMoney(v, "EUR")],
    ["formatBaseMoney", formatBaseMoney],
    ["formatNumber", (v) => formatNumber(v, 1)],
    ["formatPercent", formatPercent],
    ["formatOrdinal", formatOrdinal],
    ["formatBuyInLevel", formatBuyInLevel],
    ["formatDuration", formatDuration],
  ];
  const inputs = [null, undefined, Number.NaN, Number.POSITIVE_INFINITY, Number.NEGATIVE_INFINITY];
  it.each(formatters.flatMap(([name, format]) => inputs.map((input) => [name, input, format] as const)))(
    "%s(%s) shows a missing value",
    (_name, input, format) => {
      expect(format(input)).toBe("-");
    },
  );
});
