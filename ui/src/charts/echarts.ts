// Only the modules the charts use are registered, which keeps the chart script small.
import { graphic, init, use } from "echarts/core";
import { BarChart, HeatmapChart, LineChart } from "echarts/charts";
import {
  AriaComponent,
  CalendarComponent,
  DataZoomInsideComponent,
  DataZoomSliderComponent,
  DatasetComponent,
  GridComponent,
  LegendPlainComponent,
  LegendScrollComponent,
  MarkLineComponent,
  MarkPointComponent,
  ToolboxComponent,
  TooltipComponent,
  VisualMapPiecewiseComponent,
} from "echarts/components";
import { LabelLayout, UniversalTransition } from "echarts/features";
import { CanvasRenderer } from "echarts/renderers";

use([
  LineChart,
  BarChart,
  HeatmapChart,
  GridComponent,
  CalendarComponent,
  DatasetComponent,
  TooltipComponent,
  LegendPlainComponent,
  LegendScrollComponent,
  ToolboxComponent,
  DataZoomInsideComponent,
  DataZoomSliderComponent,
  VisualMapPiecewiseComponent,
  MarkLineComponent,
  MarkPointComponent,
  AriaComponent,
  LabelLayout,
  UniversalTransition,
  CanvasRenderer,
]);

// The drawing library marks a shape's decal (the aria pattern drawn over it) for redrawing
// on every refresh, changed or not; the refresh that follows each lazy update then repaints
// every decal of a chart. A decal is marked only when its shape itself changed.
interface DecalHost {
  __dirty: number;
  update(): void;
  getDecalElement(): { __dirty: number } | undefined;
}
const redrawBit = 1;
const shapePrototype = Object.getPrototypeOf(graphic.Rect.prototype) as DecalHost;
const updateShape = shapePrototype.update;
shapePrototype.update = function (this: DecalHost) {
  const changed = this.__dirty;
  updateShape.call(this);
  const decal = changed ? undefined : this.getDecalElement();
  if (decal) decal.__dirty &= ~redrawBit;
};

// Named imports only: a namespace object would pull a bundler helper into its own chunk.
export const echarts = { init };
export type { ECharts, EChartsCoreOption } from "echarts/core";
