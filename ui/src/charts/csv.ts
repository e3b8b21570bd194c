import type { CsvDescription, CsvValue } from "./types";

export function csvFileName(label: string): string {
  const slug = label
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "");
  return `${slug || "chart"}.csv`;
}

function csvField(value: CsvValue): string {
  const text = value === null || value === undefined ? "" : String(value);
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

export function csvText(headers: readonly CsvValue[], rows: readonly (readonly CsvValue[])[]): string {
  return [headers, ...rows].map((row) => row.map(csvField).join(",")).join("\r\n");
}

// WebKit reads a blob download after the click returns, so the address is released a little later.
const releaseDelayMs = 30_000;

/** Offers a chart's table as an ordinary download; the desktop host asks where to save it. */
export function exportCsv(description: CsvDescription): void {
  if (typeof document === "undefined" || !document.body) return;
  const blob = new Blob([csvText(description.headers, description.rows)], { type: "text/csv;charset=utf-8" });
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = description.filename;
  link.hidden = true;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), releaseDelayMs);
}
