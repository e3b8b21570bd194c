// The two page-wide display settings. They live at module level so that
// every view and the chart script (which imports this same module) agree,
// and they survive view switches.

let displayZone: string | undefined;
let baseCurrency = "USD";

const blank = (text: string | null | undefined) => !text || text.trim() === "";

export function setDisplayZone(zone: string | null | undefined): void {
  displayZone = blank(zone) ? undefined : (zone as string);
}

export function getDisplayZone(): string | undefined {
  return displayZone;
}

export function setBaseCurrency(code: string | null | undefined): void {
  baseCurrency = blank(code) ? "USD" : (code as string);
}

export function getBaseCurrency(): string {
  return baseCurrency;
}
