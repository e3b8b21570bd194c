// The back end hands the page the same values for entries that did not
// change between answers, so nothing on the page may write into an answer.
// Tests give the views frozen answers: in strict mode a write then throws.
export function deepFreeze<T>(value: T): T {
  if (value === null || typeof value !== "object" || Object.isFrozen(value)) return value;
  Object.freeze(value);
  for (const key of Reflect.ownKeys(value)) deepFreeze((value as Record<PropertyKey, unknown>)[key]);
  return value;
}
