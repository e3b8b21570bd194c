// Lays an option out with the real chart library (server-side, no canvas) and
// returns the labels an axis shows, in axis order, before any is hidden for
// overlapping its neighbour.
import { init, use } from "echarts/core";
import { SVGRenderer } from "echarts/renderers";
import "../echarts";

use([SVGRenderer]);

interface LaidOutAxis {
  axis: { getViewLabels(): { formattedLabel: string; tick: { notNice?: boolean } }[] };
}

export function axisLabels(option: object, axis: "xAxis" | "yAxis", size = { width: 640, height: 300 }): string[] {
  const chart = init(null as unknown as HTMLElement, undefined, { renderer: "svg", ssr: true, ...size });
  try {
    chart.setOption({ ...option, animation: false });
    const model = (chart as unknown as { getModel(): { getComponent(kind: string, index: number): LaidOutAxis } }).getModel();
    return model
      .getComponent(axis, 0)
      .axis.getViewLabels()
      // The library draws no label at an end of a time axis that is not a whole unit.
      .filter((label) => !label.tick.notNice)
      .map((label) => label.formattedLabel);
  } finally {
    chart.dispose();
  }
}

/** Every text the chart draws (labels, markers, names), laid out as an SVG image. */
export function drawnTexts(option: object, size = { width: 640, height: 300 }): string[] {
  const chart = init(null as unknown as HTMLElement, undefined, { renderer: "svg", ssr: true, ...size });
  try {
    chart.setOption({ ...option, animation: false });
    const svg = chart.renderToSVGString();
    return [...svg.matchAll(/<text[^>]*>([^<]*)<\/text>/g)].map((match) => match[1]);
  } finally {
    chart.dispose();
  }
}
