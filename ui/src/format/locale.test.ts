import { afterEach, describe, expect, it, vi } from "vitest";
import { choosePageLocale } from "./locale";

const grouped = (locale: string, options?: Intl.NumberFormatOptions) => () => new Intl.NumberFormat(locale, options);

describe("the page's locale", () => {
  it.each([
    ["C", grouped("en-US"), "en-US"],
    ["POSIX", grouped("en-US"), "en-US"],
    ["c.UTF-8", grouped("en-US"), "en-US"],
    ["C.utf8", grouped("en-US"), "en-US"],
    ["C@euro", grouped("en-US"), "en-US"],
    // What the web view's formatters resolve to under LANG=C.UTF-8.
    ["en-US", grouped("en-US-u-va-posix"), "en-US"],
    ["en-US", grouped("en-US", { useGrouping: false }), "en-US"],
    [undefined, () => { throw new RangeError("no locale"); }, "en-US"],
    ["en-US", grouped("en-US"), undefined],
    ["de-DE", grouped("de-DE"), undefined],
    // Catalan is no C; Spanish groups from five digits on.
    ["ca", grouped("ca"), undefined],
    ["es-ES", grouped("es-ES"), undefined],
  ])("language %s with the default %s gives %s", (language, defaultFormat, expected) => {
    expect(choosePageLocale(language, defaultFormat)).toBe(expected);
  });
});

describe("numbers and times in the web view's locale", () => {
  const { NumberFormat, DateTimeFormat } = Intl;

  // The web view as the system locale makes it: its language and what its
  // formatters resolve to when given no locale.
  async function formatsUnder(language: string, defaultLocale: string) {
    vi.stubGlobal("navigator", { language });
    Intl.NumberFormat = class extends NumberFormat {
      constructor(locale?: string | string[], options?: Intl.NumberFormatOptions) {
        super(locale ?? defaultLocale, options);
      }
    } as typeof Intl.NumberFormat;
    Intl.DateTimeFormat = class extends DateTimeFormat {
      constructor(locale?: string | string[], options?: Intl.DateTimeFormatOptions) {
        super(locale ?? defaultLocale, options);
      }
    } as typeof Intl.DateTimeFormat;
    vi.resetModules();
    return {
      ...(await import("./numbers")),
      ...(await import("./time")),
      ...(await import("./settings")),
      ...(await import("../components/resultsTableModel")),
      ...(await import("../views/stats/buyInPresets")),
    };
  }

  afterEach(() => {
    Intl.NumberFormat = NumberFormat;
    Intl.DateTimeFormat = DateTimeFormat;
    vi.unstubAllGlobals();
    vi.resetModules();
  });

  it.each([
    ["C", "en-US-u-va-posix"],
    ["en-US", "en-US-u-va-posix"],
  ])("group thousands as en-US under the language %s resolving to %s", async (language, defaultLocale) => {
    const f = await formatsUnder(language, defaultLocale);
    f.setDisplayZone("UTC");
    expect([f.formatSignedMoney(2459.86), f.formatMoney(10940.79), f.formatMoney(-2500, "EUR")]).toEqual(["+$2,459.86", "$10,940.79", "-€2,500"]);
    expect([f.formatNumber(1347), f.formatNumber(12345.678, 1), f.formatBuyInLevel(1050)]).toEqual(["1,347", "12,345.7", "$1,050"]);
    expect(f.formatDateTime("2026-06-21T18:02:00Z")).toBe("Jun 21, 06:02 PM");
    expect([f.formatBuyInUnits(1234.5), f.formatResultAmount(2469, { buyIn: 2, currency: "USD" }, "buyins", true)]).toEqual(["+1,234.5 BI", "+1,234.5 BI"]);
  });

  it("keep any other locale of the web view", async () => {
    const f = await formatsUnder("de-DE", "de-DE");
    expect([f.formatMoney(10940.79), f.formatNumber(1347)]).toEqual(["$10.940,79", "1.347"]);
  });
});
