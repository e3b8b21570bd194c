// Where the Adjust view's arrow keys act. In a number or date field the
// browser's ArrowUp and ArrowDown step the value, and in a closed select
// every arrow key changes the choice; Enter would then save a value the
// player never typed. There ArrowUp and ArrowDown move along the list, as
// the view's hint says, and the other arrows do nothing.
const stepping = new Set(["number", "date", "datetime-local", "time", "month", "week", "range"]);

/** Whether the target is a control whose own arrow keys would change its value. */
export function arrowsChangeValue(target: EventTarget | null): boolean {
  if (target instanceof HTMLSelectElement) return !target.multiple && !(Number(target.getAttribute("size")) > 1);
  return target instanceof HTMLInputElement && stepping.has(target.type);
}
