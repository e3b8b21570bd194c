// What a view derives from a whole list of entries (the snapshot's, or a
// list made from them once) is kept with that list. The shell mounts a view
// anew on every tab switch and a snapshot's lists never change, so a view
// shown again, or rendered again for another reason, finds its groupings,
// sorted rows and figures made; a new snapshot brings new lists, and the old
// results go with the old lists.

/**
 * `derive` kept per list and per argument key: the first call for a list and
 * key derives, the next ones return that very result. A list keeps the
 * results of its last `limit` keys (a search box asks for a new key on every
 * keystroke). Results are shared: callers must not change them.
 */
export function perList<L extends object, A extends readonly unknown[], R>(
  derive: (list: L, ...args: A) => R,
  keyOf: (...args: A) => string = () => "",
  limit = 4,
): (list: L, ...args: A) => R {
  const kept = new WeakMap<L, Map<string, R>>();
  return (list, ...args) => {
    const key = keyOf(...args);
    let results = kept.get(list);
    if (results === undefined) {
      results = new Map();
      kept.set(list, results);
    } else if (results.has(key)) {
      const result = results.get(key) as R;
      // The newest use goes last, so the oldest is the one given up.
      results.delete(key);
      results.set(key, result);
      return result;
    }
    const result = derive(list, ...args);
    if (results.size >= limit) results.delete(results.keys().next().value as string);
    results.set(key, result);
    return result;
  };
}
