import { pageLocale } from "./locale";
import { getBaseCurrency } from "./settings";

const numberFormats = new Map<string, Intl.NumberFormat>();

function numberFormat(minimum: number, maximum: number): Intl.NumberFormat {
  const key = `${minimum}:${maximum}`;
  let format = numberFormats.get(key);
  if (!format) {
    format = new Intl.NumberFormat(pageLocale, { minimumFractionDigits: minimum, maximumFractionDigits: maximum });
    numberFormats.set(key, format);
  }
  return format;
}

const currencySymbols: Record<string, string> = { EUR: "€", GBP: "£", CAD: "C$" };

export function currencySymbol(code: string): string {
  return Object.hasOwn(currencySymbols, code) ? currencySymbols[code] : "$";
}

// The back end writes a number it could not compute (not finite) as null; every
// formatter shows such a value, and NaN or an infinity, as a missing one.
const missing = "-";

function known(value: number | null | undefined): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

// Sign and decimals are decided on the unrounded amount: 99.999 keeps two
// decimals ($100.00) and -0.001 shows as -$0.00.
export function formatMoney(amount: number | null | undefined, currency = "USD"): string {
  if (!known(amount)) return missing;
  const absolute = Math.abs(amount);
  const digits = absolute < 100 ? numberFormat(2, 2) : numberFormat(0, 2);
  return `${amount < 0 ? "-" : ""}${currencySymbol(currency)}${digits.format(absolute)}`;
}

export function formatSignedMoney(amount: number | null | undefined, currency = "USD"): string {
  if (!known(amount)) return missing;
  return `${amount >= 0 ? "+" : ""}${formatMoney(amount, currency)}`;
}

export function formatBaseMoney(amount: number | null | undefined): string {
  return formatMoney(amount, getBaseCurrency());
}

export function formatNumber(value: number | null | undefined, decimals = 0): string {
  if (!known(value)) return missing;
  return numberFormat(decimals, decimals).format(value);
}

export function formatPercent(value: number | null | undefined): string {
  if (!known(value)) return missing;
  return `${value >= 0 ? "+" : ""}${value.toFixed(1)}%`;
}

// A place is a count like any other: 1,439th beside a field of 2,322.
export function formatOrdinal(value: number | null | undefined): string {
  if (!known(value) || !(value > 0)) return missing;
  const place = numberFormat(0, 20).format(value);
  const hundreds = value % 100;
  if (hundreds >= 11 && hundreds <= 13) return `${place}th`;
  const suffix = ({ 1: "st", 2: "nd", 3: "rd" } as Record<number, string>)[value % 10] ?? "th";
  return `${place}${suffix}`;
}

export function formatBuyInLevel(level: number | null | undefined): string {
  if (!known(level)) return missing;
  return `$${numberFormat(0, 2).format(level)}`;
}

export function formatDuration(seconds: number | null | undefined): string {
  if (!known(seconds)) return missing;
  if (!(seconds > 0)) return "0s";
  const whole = Math.floor(seconds);
  if (whole < 60) return `${whole}s`;
  const minutes = Math.floor(whole / 60);
  const rest = whole % 60;
  return rest === 0 ? `${minutes}m` : `${minutes}m ${rest}s`;
}
