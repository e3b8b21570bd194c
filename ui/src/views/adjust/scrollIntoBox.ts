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
  // Whole pixels, rounded away from the element's edge: a box may keep its
  // scroll position whole, and a part of a pixel would leave the edge cut.
  if (at.top < top) box.scrollTop -= Math.ceil(top - at.top);
  else if (at.bottom > bottom) box.scrollTop += Math.ceil(Math.min(at.bottom - bottom, at.top - top));
}
