import { describe, expect, it, vi } from "vitest";
import type { TournamentAdjustment } from "../../backend/types";
import { toAdjustment } from "./adjustment";
import { makeRow } from "./rowFixture";
import { saveAdjustments, type SaveSequenceDeps } from "./saveSequence";

function deps(failOn?: string) {
  const log: string[] = [];
  const d: SaveSequenceDeps = {
    send: vi.fn(async (a: TournamentAdjustment) => {
      log.push(`send ${a.tournamentId} ${a.name}`);
      if (a.tournamentId === failOn) throw "tournament x [1] was not found";
    }),
    setBusy: (b) => log.push(`busy ${b}`),
    setMessage: (m) => log.push(`message ${m}`),
    setUndo: (u) => log.push(`undo ${u.label} ${u.prevs.length}`),
    onError: (t) => log.push(`error ${t}`),
    refresh: async () => {
      log.push("refresh");
    },
    advance: (k) => log.push(`advance ${k}`),
  };
  return { d, log };
}

const adj = (id: string, name = "N") => ({ ...toAdjustment(makeRow({ tournamentId: id })), name });

describe("saveAdjustments", () => {
  it("sends normalised adjustments in order, records undo, reloads, then advances", async () => {
    const { d, log } = deps();
    const ok = await saveAdjustments(d, [adj("a", " A "), adj("b", "")], [adj("a")], "Saved", { advanceKey: "c:1" });
    expect(ok).toBe(true);
    expect(log).toEqual([
      "busy true",
      "message null",
      "send a A",
      "send b Tournament #b",
      "undo Saved 1",
      "message Saved",
      "error null",
      "refresh",
      "advance c:1",
      "busy false",
    ]);
  });

  it("stops at the first failure, keeps the undo record and names the failure", async () => {
    const { d, log } = deps("b");
    const ok = await saveAdjustments(d, [adj("a"), adj("b"), adj("c")], [], "Marked complete (3)");
    expect(ok).toBe(false);
    expect(log).toEqual([
      "busy true",
      "message null",
      "send a N",
      "send b N",
      "error tournament x [1] was not found",
      "message Save failed",
      "busy false",
    ]);
  });

  it("does not record an undo when not tracked, and does nothing for an empty list", async () => {
    const { d, log } = deps();
    await saveAdjustments(d, [adj("a")], [], "Undid saved", { track: false });
    expect(log.some((l) => l.startsWith("undo"))).toBe(false);
    const empty = deps();
    expect(await saveAdjustments(empty.d, [], [], "Saved")).toBe(false);
    expect(empty.log).toEqual([]);
  });
});
