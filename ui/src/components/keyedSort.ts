// Stable sorts of long lists by a key read once per row. Reading a key (a
// time parsed from its text, a text compared by the locale's rules) on every
// comparison is what makes a sort of tens of thousands of rows slow.

// 1 where a float's high half comes second in a typed array of its 32-bit
// halves (a little-endian machine), 0 where it comes first.
const high = new Uint32Array(new Float64Array([-0]).buffer)[1] >>> 31;

/**
 * A sorted copy of `rows` by the number `keyOf` gives each row (with its
 * position in `rows`), ascending for `direction` 1 and descending for -1;
 * rows with equal keys keep their order in `rows`.
 */
export function sortByNumber<T>(rows: readonly T[], keyOf: (row: T, index: number) => number, direction: 1 | -1 = 1): T[] {
  const order = numberOrder(rows, keyOf, direction);
  const sorted: T[] = new Array(order.length);
  for (let i = 0; i < order.length; i += 1) sorted[i] = rows[order[i]];
  return sorted;
}

/** The positions in `rows` of the rows of `sortByNumber(rows, keyOf, direction)`, in its order. */
export function numberOrder<T>(rows: readonly T[], keyOf: (row: T, index: number) => number, direction: 1 | -1 = 1): Uint32Array {
  const count = rows.length;
  const keys = new Float64Array(count);
  // + 0 makes -0 the same key as 0.
  for (let i = 0; i < count; i += 1) keys[i] = keyOf(rows[i], i) + 0;
  return radixOrder(keys, direction);
}

function radixOrder(keys: Float64Array, direction: 1 | -1): Uint32Array {
  const count = keys.length;
  // The bits of each key, turned so that comparing them as unsigned numbers
  // orders the keys (a negative key's bits all inverted, a positive key's
  // sign bit set; all of them inverted again for descending order): a radix
  // sort of those bits, a byte at a time from the lowest, is stable and calls
  // no comparison back in script.
  const halves = new Uint32Array(keys.buffer);
  const bytes = new Uint8Array(keys.buffer);
  const flip = direction === 1 ? 0 : -1;
  for (let i = 0; i < count; i += 1) {
    // A NaN (which no entry's field holds) is equal to no number; it gets a
    // place at one end.
    const sign = halves[2 * i + high] >> 31;
    halves[2 * i + high] ^= (sign | 0x80000000) ^ flip;
    halves[2 * i + 1 - high] ^= sign ^ flip;
  }
  let order = new Uint32Array(count);
  let next = new Uint32Array(count);
  for (let i = 0; i < count; i += 1) order[i] = i;
  // How many keys have each value of each byte, counted in one go over the keys.
  const counts = new Uint32Array(2048);
  for (let i = 0; i < 8 * count; i += 1) counts[((i & 7) << 8) | bytes[i]] += 1;
  for (let pass = 0; pass < 8; pass += 1) {
    const at = high === 1 ? pass : 7 - pass;
    const starts = counts.subarray(at << 8, (at + 1) << 8);
    // A pass in which every key has the same byte leaves the order as it is.
    if (starts[bytes[at]] === count) continue;
    let total = 0;
    for (let digit = 0; digit < 256; digit += 1) {
      const n = starts[digit];
      starts[digit] = total;
      total += n;
    }
    for (let i = 0; i < count; i += 1) next[starts[bytes[8 * order[i] + at]]++] = order[i];
    [order, next] = [next, order];
  }
  return order;
}

/**
 * A sorted copy of `rows` by the text `keyOf` gives each row, in the order of
 * `collator`: each distinct text is compared with the others once, and the
 * rows are then sorted by the rank of their text (texts the collator counts
 * as equal share a rank, so their rows keep their order in `rows`).
 */
export function sortByText<T>(
  rows: readonly T[],
  keyOf: (row: T, index: number) => string,
  collator: Intl.Collator,
  direction: 1 | -1 = 1,
): T[] {
  const texts = rows.map(keyOf);
  const distinct = [...new Set(texts)].sort(collator.compare);
  const rank = new Map<string, number>();
  let current = 0;
  distinct.forEach((text, i) => {
    if (i > 0 && collator.compare(distinct[i - 1], text) !== 0) current += 1;
    rank.set(text, current);
  });
  return sortByNumber(rows, (_, index) => rank.get(texts[index]) as number, direction);
}
