import { act } from "@testing-library/react";
import { vi } from "vitest";

// A page laid out with the elements matching `selector` at `top` (860 px
// viewport), and an intersection observer that reports only when told. Undone by
// vi.restoreAllMocks() and vi.unstubAllGlobals().
export function layOut(selector: string, top: number) {
  const observers: { callback: IntersectionObserverCallback; targets: Element[] }[] = [];
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    const at = this.matches(selector) ? top : 0;
    return { top: at, bottom: at + 640, left: 0, right: 800, width: 800, height: 640, x: 0, y: at, toJSON: () => ({}) };
  });
  vi.stubGlobal("innerHeight", 860);
  vi.stubGlobal(
    "IntersectionObserver",
    class {
      targets: Element[] = [];
      constructor(readonly callback: IntersectionObserverCallback) {
        observers.push(this);
      }
      observe(target: Element) {
        this.targets.push(target);
      }
      disconnect() {
        observers.splice(observers.indexOf(this), 1);
      }
    },
  );
  return {
    observers,
    scrolledNear: () =>
      act(() => {
        for (const { callback, targets } of [...observers]) {
          callback(targets.map((target) => ({ target, isIntersecting: true }) as IntersectionObserverEntry), {} as IntersectionObserver);
        }
      }),
  };
}
