import type { ValueFormatter } from "./types";

const htmlEntities: Record<string, string> = {
  "&": "&amp;",
  "<": "&lt;",
  ">": "&gt;",
  '"': "&quot;",
  "'": "&#39;",
};

/** Tooltips are HTML; every text that can come from a file goes through this once. */
export function escapeHtml(value: unknown): string {
  if (value === null || value === undefined) return "";
  return String(value).replace(/[&<>"']/g, (ch) => htmlEntities[ch]);
}

export interface TooltipRow {
  /** Marker markup made by the chart library from a series colour (already safe). */
  marker?: string;
  label: string;
  value: string;
}

export function tooltipBox(title: string, rows: readonly TooltipRow[]): string {
  const body = rows
    .map(
      (row) =>
        `<div class="echart-tooltip-row"><span>${row.marker ?? ""}${escapeHtml(row.label)}</span>` +
        `<strong>${escapeHtml(row.value)}</strong></div>`,
    )
    .join("");
  return `<div class="echart-tooltip"><div class="echart-tooltip-title">${escapeHtml(title)}</div>${body}</div>`;
}

/** The part of the library's tooltip parameters the formatters read. */
export interface TooltipParam {
  seriesName?: string;
  seriesIndex?: number;
  dataIndex?: number;
  name?: string;
  marker?: unknown;
  value?: unknown;
  data?: unknown;
  axisValue?: unknown;
}

export function asParamList(params: unknown): TooltipParam[] {
  if (Array.isArray(params)) return params as TooltipParam[];
  return params ? [params as TooltipParam] : [];
}

function finiteOrZero(value: unknown): number {
  const n = typeof value === "number" ? value : Number(value);
  return Number.isFinite(n) ? n : 0;
}

function hasValue(value: unknown): boolean {
  return value !== null && value !== undefined && value !== "" && value !== "-";
}

export function tooltipRows(params: unknown, title: string, valueFormatter: ValueFormatter): string {
  const rows = asParamList(params)
    .filter((param) => hasValue(param.value))
    .map((param) => ({
      marker: typeof param.marker === "string" ? param.marker : "",
      label: param.seriesName ?? "",
      value: valueFormatter(finiteOrZero(param.value)),
    }));
  return tooltipBox(title, rows);
}
