import { describe, expect, it, vi } from "vitest";
import { perList } from "./perList";

describe("perList", () => {
  it("derives once per list and key, and again for another list or key", () => {
    const derive = vi.fn((list: readonly number[], factor: number) => list.map((n) => n * factor));
    const kept = perList(derive, (factor) => String(factor));
    const list = [1, 2, 3];
    const first = kept(list, 2);
    expect(kept(list, 2)).toBe(first);
    expect(first).toEqual([2, 4, 6]);
    expect(derive).toHaveBeenCalledTimes(1);
    // An equal list is another list: a new snapshot is derived anew.
    expect(kept([1, 2, 3], 2)).not.toBe(first);
    expect(kept(list, 3)).toEqual([3, 6, 9]);
    expect(derive).toHaveBeenCalledTimes(3);
  });

  it("keeps the most recently used keys of a list up to its limit", () => {
    const derive = vi.fn((list: readonly string[], word: string) => list.filter((text) => text.includes(word)));
    const kept = perList(derive, (word) => word, 2);
    const list = ["hot", "hotter", "cold"];
    const hot = kept(list, "hot");
    kept(list, "old");
    // Using "hot" again makes "old" the oldest, so a third key drops "old".
    expect(kept(list, "hot")).toBe(hot);
    kept(list, "ter");
    expect(derive).toHaveBeenCalledTimes(3);
    expect(kept(list, "hot")).toBe(hot);
    kept(list, "old");
    expect(derive).toHaveBeenCalledTimes(4);
  });

  it("keeps a result that is falsy", () => {
    const derive = vi.fn((list: readonly number[]) => (list.length > 0 ? list[0] : null));
    const kept = perList(derive);
    const empty: number[] = [];
    expect(kept(empty)).toBeNull();
    expect(kept(empty)).toBeNull();
    const zero = [0];
    expect(kept(zero)).toBe(0);
    expect(kept(zero)).toBe(0);
    expect(derive).toHaveBeenCalledTimes(2);
  });
});
