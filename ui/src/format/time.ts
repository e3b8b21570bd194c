import { pageLocale } from "./locale";
import { getDisplayZone } from "./settings";

/** How much of the date a time label shows. */
export type LabelDate = "none" | "day" | "year";
/** The finest part of the time of day a time label shows; "none" leaves the time out. */
export type LabelTime = "none" | "minute" | "second" | "millisecond";

const zoneFormats = new Map<string, Intl.DateTimeFormat>();

function labelOptions(date: LabelDate, time: LabelTime): Intl.DateTimeFormatOptions {
  const options: Intl.DateTimeFormatOptions = {};
  if (date !== "none") Object.assign(options, { month: "short", day: "numeric" });
  if (date === "year") options.year = "numeric";
  if (time !== "none") Object.assign(options, { hour: "2-digit", minute: "2-digit" });
  if (time === "second" || time === "millisecond") options.second = "2-digit";
  if (time === "millisecond") options.fractionalSecondDigits = 3;
  return options;
}

// A zone name the web view does not know (a hand-edited configuration) must
// not take the page down: such a zone shows times in the machine's zone.
function cachedZoneFormat(key: string, locale: string | undefined, options: () => Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const zone = getDisplayZone();
  const fullKey = `${key}|${locale ?? ""}|${zone ?? ""}`;
  let format = zoneFormats.get(fullKey);
  if (!format) {
    try {
      format = new Intl.DateTimeFormat(locale, { ...options(), timeZone: zone });
    } catch {
      format = new Intl.DateTimeFormat(locale, options());
    }
    zoneFormats.set(fullKey, format);
  }
  return format;
}

function zoneFormat(date: LabelDate, time: LabelTime): Intl.DateTimeFormat {
  return cachedZoneFormat(`${date}|${time}`, pageLocale, () => labelOptions(date, time));
}

function parseInstant(value: string | number | null | undefined): number {
  if (value == null || value === "") return Number.NaN;
  return typeof value === "number" ? value : Date.parse(value);
}

export function formatDateTime(text: string | null | undefined): string {
  if (!text) return "-";
  const instant = parseInstant(text);
  if (Number.isNaN(instant)) return text;
  return zoneFormat("day", "minute").format(instant);
}

// Calendar fields of an instant in the display zone, for comparing dates.
const fieldOptions: Intl.DateTimeFormatOptions = {
  year: "numeric", month: "2-digit", day: "2-digit", hour: "2-digit", minute: "2-digit", second: "2-digit", hourCycle: "h23",
};
function zoneFields(instant: number): { year: string; date: string; midnight: boolean } {
  const format = cachedZoneFormat("fields", "en-US", () => fieldOptions);
  const field: Record<string, string> = {};
  for (const part of format.formatToParts(instant)) field[part.type] = part.value;
  return {
    year: field.year,
    date: `${field.year}-${field.month}-${field.day}`,
    midnight: Number(field.hour) % 24 === 0 && field.minute === "00" && field.second === "00" && instant % 1000 === 0,
  };
}

/**
 * How much of the date labels of instants from first to last need in the display
 * zone: none within one day, the day across days, the year too across years.
 */
export function labelDateFor(first: number, last: number): LabelDate {
  if (!Number.isFinite(first) || !Number.isFinite(last)) return "none";
  const a = zoneFields(first);
  const b = zoneFields(last);
  if (a.year !== b.year) return "year";
  return a.date === b.date ? "none" : "day";
}

/**
 * A time label in the display zone with the date as asked and the time of day
 * down to the instant's own finest part (so that instants apart read apart), or
 * down to the minute when `upTo` is "minute". With a date, a label at
 * midnight is the date alone.
 */
export function formatZoneTimeLabel(instant: number, date: LabelDate, upTo: "minute" | "exact" = "exact"): string {
  if (!Number.isFinite(instant)) return "";
  let time: LabelTime = "minute";
  if (upTo === "exact") {
    if (instant % 1000 !== 0) time = "millisecond";
    else if (instant % 60_000 !== 0) time = "second";
    if (date !== "none" && time === "minute" && zoneFields(instant).midnight) time = "none";
  }
  return zoneFormat(date, time).format(instant);
}

const dayLabelFormat = new Intl.DateTimeFormat(pageLocale, { weekday: "short", month: "short", day: "numeric" });

// The date written in the text, whatever zone the instant would fall in.
// A text without a readable year is shown as it is rather than failing the
// whole view.
export function formatDayLabel(text: string | null | undefined): string {
  if (!text) return "-";
  const [year, month, day] = text.slice(0, 10).split("-").map(Number);
  const date = new Date(year, (month || 1) - 1, day || 1);
  return Number.isNaN(date.getTime()) ? text : dayLabelFormat.format(date);
}

export function timeValue(text: string | null | undefined): number {
  const instant = parseInstant(text);
  return Number.isNaN(instant) ? 0 : instant;
}

export function formatAge(text: string | null | undefined, now = Date.now()): string {
  const instant = parseInstant(text);
  if (Number.isNaN(instant)) return "now";
  const seconds = Math.max(0, Math.floor((now - instant) / 1000));
  if (seconds < 60) return `${seconds}s`;
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${minutes}m`;
  return `${Math.floor(minutes / 60)}h`;
}

const clockFormat = new Intl.DateTimeFormat(pageLocale, { hour: "2-digit", minute: "2-digit" });

// Clock times of single entries use the machine's own zone.
export function formatClockTime(text: string | null | undefined): string {
  const instant = parseInstant(text);
  if (Number.isNaN(instant)) return "??:??";
  return clockFormat.format(instant);
}

const pad2 = (value: number) => String(value).padStart(2, "0");

export function localDateText(instant: number | Date): string {
  const date = instant instanceof Date ? instant : new Date(instant);
  return `${date.getFullYear()}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`;
}
