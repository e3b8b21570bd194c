// A stand-in for the chart library in unit tests: the DOM implementation has no canvas,
// and the tests care about what the page hands the library, not about pixels.
import { vi } from "vitest";

export interface FakeChart {
  element: HTMLElement;
  options: { option: any; flags: any }[];
  handlers: Map<string, Set<(params: any) => void>>;
  zrHandlers: Map<string, (event: any) => void>;
  disposed: boolean;
  resize: ReturnType<typeof vi.fn>;
  lastOption(): any;
  emit(name: string, params: any): void;
}

export const fakeCharts: FakeChart[] = [];

export function fakeInit(element: HTMLElement): any {
  const chart: FakeChart & Record<string, unknown> = {
    element,
    options: [],
    handlers: new Map(),
    zrHandlers: new Map(),
    disposed: false,
    resize: vi.fn(),
    lastOption() {
      return this.options[this.options.length - 1]?.option;
    },
    emit(name, params) {
      for (const handler of this.handlers.get(name) ?? []) handler(params);
    },
    setOption(option: any, flags: any) {
      chart.options.push({ option, flags });
    },
    on(name: string, handler: (params: any) => void) {
      if (!chart.handlers.has(name)) chart.handlers.set(name, new Set());
      chart.handlers.get(name)!.add(handler);
    },
    off(name: string, handler: (params: any) => void) {
      chart.handlers.get(name)?.delete(handler);
    },
    getZr() {
      return { on: (name: string, handler: (event: any) => void) => chart.zrHandlers.set(name, handler) };
    },
    isDisposed() {
      return chart.disposed;
    },
    dispose() {
      chart.disposed = true;
    },
  };
  fakeCharts.push(chart);
  return chart;
}

/** The chart currently drawn (the last one created that is still alive). */
export function liveChart(): FakeChart {
  const live = fakeCharts.filter((c) => !c.disposed);
  if (live.length === 0) throw new Error("no live chart");
  return live[live.length - 1];
}
