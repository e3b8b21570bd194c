// Stable sorts of long lists by a key read once per row. Reading a key (a
// time parsed from its text, a text compared by the locale's rules) on every
// comparison is what makes a sort of tens of thousands of rows slow.

/**
 * A sorted copy of `rows` by the number `keyOf` gives each row (with its
 * position in `rows`), ascending for `direction` 1 and descending for -1;
 * rows with equal keys keep their order in `rows`.
 */
export function sortByNumber<T>(rows: readonly T[], keyOf: (row: T, index: number) => number, direction: 1 | -1 = 1): T[] {
  const count = rows.length;
  const keys = new Float64Array(count);
  const order: number[] = new Array(count);
  for (let i = 0; i < count; i += 1) {
    keys[i] = keyOf(rows[i], i);
    order[i] = i;
  }
  order.sort((a, b) => direction * (keys[a] - keys[b]) || a - b);
  const sorted: T[] = new Array(count);
  for (let i = 0; i < count; i += 1) sorted[i] = rows[order[i]];
  return sorted;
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
