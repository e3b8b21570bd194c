// The bulk selection: a set of entry keys, independent of the selected entry.
// Every function returns a new set so React sees the change.

export function toggleKey(selection: ReadonlySet<string>, key: string): Set<string> {
  const next = new Set(selection);
  if (next.has(key)) next.delete(key);
  else next.add(key);
  return next;
}

/** Shift-click: adds the page's rows from the anchor to the clicked row, both included; removes none. */
export function addRange(
  selection: ReadonlySet<string>,
  pageKeys: readonly string[],
  anchor: number | null,
  index: number,
): Set<string> {
  const from = anchor ?? index;
  const lo = Math.max(0, Math.min(from, index));
  const hi = Math.min(pageKeys.length - 1, Math.max(from, index));
  const next = new Set(selection);
  for (let i = lo; i <= hi; i += 1) next.add(pageKeys[i]);
  return next;
}

export function allChecked(selection: ReadonlySet<string>, pageKeys: readonly string[]): boolean {
  return pageKeys.length > 0 && pageKeys.every((key) => selection.has(key));
}

export function setPageChecked(
  selection: ReadonlySet<string>,
  pageKeys: readonly string[],
  checked: boolean,
): Set<string> {
  const next = new Set(selection);
  for (const key of pageKeys) {
    if (checked) next.add(key);
    else next.delete(key);
  }
  return next;
}
