// The working copy of the Adjust editor: conversion from a row, the
// normalisation applied before sending and before comparing, the field
// conversions, warnings, and the adjustments the quick and bulk actions build.
import type { TournamentAdjustment, TournamentRow } from "../../backend/types";
import { formatNumber } from "../../format";
import { entryKey } from "./adjustRows";

export function toAdjustment(row: TournamentRow): TournamentAdjustment {
  return {
    tournamentId: row.tournamentId,
    entryNumber: row.entryNumber,
    name: row.name,
    gameType: row.gameType,
    tournamentType: row.tournamentType,
    status: row.status === "Finished" ? "Finished" : "Live",
    buyIn: row.buyIn,
    fee: row.fee,
    bountyBuyIn: row.bountyBuyIn,
    currency: row.currency,
    totalPlayers: row.totalPlayers,
    finishPosition: row.finishPosition,
    prizeAmount: row.prizeAmount,
    bountiesWon: row.bountiesWon,
    bountyCount: row.bountyCount,
    startTime: row.startTime,
    endTime: row.endTime,
  };
}

function amount(value: number | null | undefined): number {
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? value : 0;
}

function trimmedOrNull(text: string | null | undefined): string | null {
  const t = (text ?? "").trim();
  return t === "" ? null : t;
}

function placeOrNull(value: number | null | undefined): number | null {
  if (value == null || !Number.isFinite(value)) return null;
  return Math.max(1, Math.trunc(value));
}

export function normalizeAdjustment(a: TournamentAdjustment): TournamentAdjustment {
  const status = a.status === "Finished" ? "Finished" : "Live";
  const name = a.name.trim();
  const currency = a.currency.trim().toUpperCase();
  const count = Number.isFinite(a.bountyCount) ? Math.max(0, Math.trunc(a.bountyCount)) : 0;
  return {
    tournamentId: a.tournamentId,
    entryNumber: a.entryNumber,
    name: name === "" ? `Tournament #${a.tournamentId}` : name,
    gameType: trimmedOrNull(a.gameType),
    tournamentType: trimmedOrNull(a.tournamentType),
    status,
    buyIn: amount(a.buyIn),
    fee: amount(a.fee),
    bountyBuyIn: amount(a.bountyBuyIn),
    currency: currency === "" ? "USD" : currency,
    totalPlayers: placeOrNull(a.totalPlayers),
    finishPosition: placeOrNull(a.finishPosition),
    prizeAmount: amount(a.prizeAmount),
    bountiesWon: amount(a.bountiesWon),
    bountyCount: count,
    startTime: trimmedOrNull(a.startTime),
    // A live entry has no end: normalisation drops one typed or left over.
    endTime: status === "Finished" ? trimmedOrNull(a.endTime) : null,
  };
}

export function adjustmentFingerprint(a: TournamentAdjustment): string {
  return JSON.stringify(normalizeAdjustment(a));
}

export function hasUnsavedChanges(working: TournamentAdjustment | null, selected: TournamentRow | null): boolean {
  if (working == null || selected == null) return false;
  return adjustmentFingerprint(working) !== adjustmentFingerprint(toAdjustment(selected));
}

export interface AdjustmentWarning {
  field: "finishPosition" | "prizeAmount";
  level: "error" | "warn";
  message: string;
}

export function adjustmentWarnings(a: TournamentAdjustment): AdjustmentWarning[] {
  const warnings: AdjustmentWarning[] = [];
  if (a.finishPosition != null && a.totalPlayers != null && a.finishPosition > a.totalPlayers) {
    warnings.push({ field: "finishPosition", level: "error", message: "Finish place is larger than the field." });
  }
  if (a.status === "Live" && (a.prizeAmount > 0 || a.bountiesWon > 0)) {
    warnings.push({ field: "prizeAmount", level: "warn", message: "Live but has winnings — should this be Finished?" });
  }
  if (a.status === "Finished" && a.prizeAmount > 0 && a.finishPosition == null) {
    warnings.push({ field: "finishPosition", level: "warn", message: "Cashed but no finish place set." });
  }
  return warnings;
}

// Field conversions: what a typed text becomes in the working copy.

function readNumber(text: string): number {
  return text.trim() === "" ? Number.NaN : Number(text);
}

export function parseMoneyInput(text: string): number {
  const n = readNumber(text);
  return Number.isFinite(n) ? Math.max(n, 0) : 0;
}

export function parseCountInput(text: string, fallback: number): number {
  const n = readNumber(text);
  return Number.isFinite(n) ? Math.max(0, Math.trunc(n)) : fallback;
}

export function parsePositiveInput(text: string): number | null {
  const n = readNumber(text);
  return Number.isFinite(n) ? Math.max(1, Math.trunc(n)) : null;
}

export function textOrNull(text: string): string | null {
  const t = text.trim();
  return t === "" ? null : t;
}

export function currencyInput(text: string): string {
  return text.trim().toUpperCase().slice(0, 3);
}

function pad2(n: number): string {
  return String(n).padStart(2, "0");
}

/** The value of a date-and-time input for a stored time, in the machine's zone. */
export function toDateTimeLocal(text: string | null): string {
  if (text == null || text === "") return "";
  const ms = Date.parse(text);
  if (!Number.isFinite(ms)) return text.slice(0, 16);
  const d = new Date(ms);
  return `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}T${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
}

const LOCAL_INPUT = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2}))?$/;

/**
 * A date-and-time input's text (a local time without zone) as the instant the
 * user meant, in UTC. The back end reads a time without offset as UTC, so the
 * raw input would move a corrected time by the zone's offset.
 */
export function fromDateTimeLocal(text: string): string | null {
  const t = text.trim();
  if (t === "") return null;
  const m = LOCAL_INPUT.exec(t);
  if (m == null) return t;
  const d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), Number(m[4]), Number(m[5]), Number(m[6] ?? 0));
  if (!Number.isFinite(d.getTime())) return t;
  return d.toISOString().replace(/\.000Z$/, "Z");
}

/** An entry's end: stored end, else last hand, else now (UTC with milliseconds). */
export function entryEnd(row: TournamentRow, now: Date = new Date()): string {
  if (row.endTime != null && row.endTime !== "") return row.endTime;
  if (row.lastPlayedAt != null && row.lastPlayedAt !== "") return row.lastPlayedAt;
  return now.toISOString();
}

export function derivedFigures(a: TournamentAdjustment): { net: number; returned: number; roi: number } {
  const returned = a.prizeAmount + a.bountiesWon;
  const net = returned - a.buyIn;
  const roi = a.buyIn > 0 ? (net / a.buyIn) * 100 : 0;
  return { net, returned, roi };
}

export function reEntriesText(count: number): string | null {
  if (count <= 0) return null;
  return `${formatNumber(count)} re-entr${count === 1 ? "y" : "ies"}`;
}

// Quick actions of the editor: they carry the working copy, so its edits are saved with them.

export function markCompleted(working: TournamentAdjustment, row: TournamentRow, now?: Date): TournamentAdjustment {
  return { ...working, status: "Finished", endTime: entryEnd(row, now) };
}

export function markNoCash(working: TournamentAdjustment, row: TournamentRow, now?: Date): TournamentAdjustment {
  return { ...markCompleted(working, row, now), prizeAmount: 0, bountiesWon: 0, bountyCount: 0 };
}

export function reopenLive(working: TournamentAdjustment): TournamentAdjustment {
  return { ...working, status: "Live", endTime: null, finishPosition: null };
}

// Bulk actions: they start from each entry as stored, never from the working copy.

export type BulkField =
  | "buyIn"
  | "fee"
  | "bountyBuyIn"
  | "prizeAmount"
  | "bountiesWon"
  | "totalPlayers"
  | "finishPosition"
  | "status"
  | "currency"
  | "gameType"
  | "tournamentType";

export const bulkFieldLabels: ReadonlyArray<{ field: BulkField; label: string }> = [
  { field: "buyIn", label: "Buy-In" },
  { field: "fee", label: "Fee" },
  { field: "bountyBuyIn", label: "Bounty Buy-In" },
  { field: "prizeAmount", label: "Prize" },
  { field: "bountiesWon", label: "Bounties Won" },
  { field: "totalPlayers", label: "Field Size" },
  { field: "finishPosition", label: "Finish Place" },
  { field: "status", label: "Status" },
  { field: "currency", label: "Currency" },
  { field: "gameType", label: "Game" },
  { field: "tournamentType", label: "Format" },
];

export const numericBulkFields: ReadonlySet<BulkField> = new Set<BulkField>([
  "buyIn",
  "fee",
  "bountyBuyIn",
  "prizeAmount",
  "bountiesWon",
  "totalPlayers",
  "finishPosition",
]);

export function bulkFieldLabel(field: BulkField): string {
  return bulkFieldLabels.find((entry) => entry.field === field)?.label ?? field;
}

/**
 * Whether the bulk value is one the user entered for the chosen field: a status
 * must be chosen, a number field needs a number, a text field some text. Anything
 * else would write a made-up value (Live, 0, none) to every selected entry.
 */
export function bulkValueReady(field: BulkField, value: string): boolean {
  const text = value.trim();
  if (field === "status") return value === "Live" || value === "Finished";
  if (numericBulkFields.has(field)) return text !== "" && Number.isFinite(Number(text));
  return text !== "";
}

export function bulkPatch(field: BulkField, value: string): Partial<TournamentAdjustment> {
  switch (field) {
    case "buyIn":
    case "fee":
    case "bountyBuyIn":
    case "prizeAmount":
    case "bountiesWon":
      return { [field]: parseMoneyInput(value) };
    case "totalPlayers":
    case "finishPosition":
      return { [field]: parsePositiveInput(value) };
    case "status":
      return { status: value === "Finished" ? "Finished" : "Live" };
    case "currency":
      return { currency: currencyInput(value) };
    case "gameType":
    case "tournamentType":
      return { [field]: textOrNull(value) };
  }
}

export type BulkAction =
  | { kind: "complete" }
  | { kind: "noCash" }
  | { kind: "set"; field: BulkField; value: string };

export interface SavePlan {
  adjustments: TournamentAdjustment[];
  prevs: TournamentAdjustment[];
  label: string;
}

/** The entries of the bulk selection, in the snapshot's order; keys without an entry are skipped. */
export function selectedEntries(rows: readonly TournamentRow[], keys: ReadonlySet<string>): TournamentRow[] {
  return rows.filter((row) => keys.has(entryKey(row)));
}

export function bulkPlan(rows: readonly TournamentRow[], action: BulkAction, now?: Date): SavePlan | null {
  if (rows.length === 0) return null;
  const prevs = rows.map(toAdjustment);
  let adjustments: TournamentAdjustment[];
  let label: string;
  if (action.kind === "complete") {
    adjustments = rows.map((row) => ({ ...toAdjustment(row), status: "Finished", endTime: entryEnd(row, now) }));
    label = "Marked complete";
  } else if (action.kind === "noCash") {
    adjustments = rows.map((row) => ({
      ...toAdjustment(row),
      status: "Finished",
      endTime: entryEnd(row, now),
      prizeAmount: 0,
      bountiesWon: 0,
      bountyCount: 0,
    }));
    label = "Marked no cash";
  } else {
    const patch = bulkPatch(action.field, action.value);
    adjustments = rows.map((row) => ({ ...toAdjustment(row), ...patch }));
    label = `Set ${bulkFieldLabel(action.field)}`;
  }
  return { adjustments, prevs, label: `${label} (${formatNumber(rows.length)})` };
}

export function undoLabel(label: string): string {
  return `Undid ${label.toLowerCase()}`;
}
