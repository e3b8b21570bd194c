import { useLayoutEffect, useState, type RefObject } from "react";

// Whether an element is in sight or within this many pixels of it.
const nearMargin = 200;

/**
 * False while `ref`'s element lies far above or below the viewport, true from
 * the moment it is near (and from then on). A part of a view that waits for
 * this derives and draws nothing until it could be seen. Decided before the
 * first paint; an element without a box (not laid out) counts as near. Until
 * `watch` is true nothing is decided.
 */
export function useNear(ref: RefObject<Element | null>, watch = true): boolean {
  const [near, setNear] = useState(false);
  useLayoutEffect(() => {
    const element = ref.current;
    if (near || !watch || !element) return undefined;
    const box = element.getBoundingClientRect();
    if (!(box.width || box.height) || (box.top <= innerHeight + nearMargin && box.bottom >= -nearMargin)) {
      return setNear(true);
    }
    const watcher = new IntersectionObserver((entries) => entries.some((entry) => entry.isIntersecting) && setNear(true), {
      rootMargin: `${nearMargin}px 0px`,
    });
    watcher.observe(element);
    return () => watcher.disconnect();
  }, [near, watch, ref]);
  return near;
}
