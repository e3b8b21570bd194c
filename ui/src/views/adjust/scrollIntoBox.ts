/**
 * Scrolls box (and nothing around it) the least that shows element whole
 * below the first `cover` pixels of the box (a sticky table header), or
 * its top when it is taller than the box.
 */
export function scrollIntoBox(element: Element, box: HTMLElement, cover = 0) {
  const at = element.getBoundingClientRect();
  const outer = box.getBoundingClientRect();
  const top = outer.top + box.clientTop + cover;
  const bottom = outer.top + box.clientTop + box.clientHeight;
  if (at.top < top) box.scrollTop -= top - at.top;
  else if (at.bottom > bottom) box.scrollTop += Math.min(at.bottom - bottom, at.top - top);
}
