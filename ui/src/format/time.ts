import { getDisplayZone } from "./settings";

const zoneFormats = new Map<string, Intl.DateTimeFormat>();

// A zone name the web view does not know (a hand-edited configuration) must
// not take the page down: such a zone shows times in the machine's zone.
function zoneFormat(kind: "dateTime" | "clock", zone: string | undefined): Intl.DateTimeFormat {
  const key = `${kind}|${zone ?? ""}`;
  let format = zoneFormats.get(key);
  if (!format) {
    const options: Intl.DateTimeFormatOptions =
      kind === "dateTime"
        ? { month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" }
        : { hour: "2-digit", minute: "2-digit" };
    try {
      format = new Intl.DateTimeFormat(undefined, { ...options, timeZone: zone });
    } catch {
      format = new Intl.DateTimeFormat(undefined, options);
    }
    zoneFormats.set(key, format);
  }
  return format;
}

function parseInstant(value: string | number | null | undefined): number {
  if (value == null || value === "") return Number.NaN;
  return typeof value === "number" ? value : Date.parse(value);
}

export function formatDateTime(text: string | null | undefined): string {
  if (!text) return "-";
  const instant = parseInstant(text);
  if (Number.isNaN(instant)) return text;
  return zoneFormat("dateTime", getDisplayZone()).format(instant);
}

export function formatZoneClock(instant: string | number | null | undefined): string {
  const value = parseInstant(instant);
  if (!Number.isFinite(value)) return "";
  return zoneFormat("clock", getDisplayZone()).format(value);
}

const dayLabelFormat = new Intl.DateTimeFormat(undefined, { weekday: "short", month: "short", day: "numeric" });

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

const clockFormat = new Intl.DateTimeFormat(undefined, { hour: "2-digit", minute: "2-digit" });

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
