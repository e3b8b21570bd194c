// Measures of the Archive, Stats, Import and Adjust views' cards, run inside
// the page: by the window test in the desktop program (WebDriver's execute)
// and by the browser test in Chromium. Each is the body of a function that
// returns what it found, its faults in `problems`.
import { helpers } from "./adjustLayout.mjs";

// The widest day amount a calendar cell is to show whole.
export const widestDayAmount = "-$12,345.67";

// Texts that show their characters only in part: clipped by their box or
// running out of it.
const cutHelpers = `${helpers}
  const cutTexts = (root) => {
    const found = [];
    for (const element of root.querySelectorAll("*")) {
      const own = [...element.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.nodeValue.trim() !== "");
      if (!own || element.getClientRects().length === 0) continue;
      const style = getComputedStyle(element);
      const box = rect(element);
      const range = document.createRange();
      range.selectNodeContents(element);
      const text = range.getBoundingClientRect();
      if (style.overflowX !== "visible" && element.scrollWidth > element.clientWidth + 1) found.push("cut: " + element.textContent.trim());
      else if (text.width > 0 && (text.left < box.left - 1 || text.right > box.right + 1)) found.push("runs out of its box: " + element.textContent.trim());
    }
    return found;
  };
`;

// The Stats Overview's Active View card: its texts whole, the active preset
// named once beside the presets, and no preset rows squeezed into a narrow
// column beside an empty one.
export const measureStatsFilter = `${cutHelpers}
  const problems = [];
  const card = document.querySelector(".stats-filter-panel");
  const content = card.querySelector(".stats-filter-content");
  problems.push(...cutTexts(card));
  const grid = content.querySelector(".overview-filter-grid");
  const buttons = [...grid.querySelectorAll(".overview-filter-button")];
  const rows = new Set(buttons.map((b) => Math.round(rect(b).top))).size;
  const active = grid.querySelector(".overview-filter-button.active")?.textContent ?? "";
  const named = [...card.querySelectorAll("*")].filter((e) => !e.closest(".overview-filter-grid") && [...e.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.nodeValue.trim() === active)).length;
  if (named !== 1) problems.push("the active preset " + active + " is named " + named + " times beside its button");
  // A part that wraps into several rows beside a wide band of the card that
  // nothing uses for more than 100 px of its height.
  const inner = rect(content);
  const parts = [...content.children];
  for (const part of parts) {
    const at = rect(part);
    const count = part === grid ? rows : lines(part);
    if (count <= 2 || inner.width - at.width < 240) continue;
    let covered = 0;
    for (const other of parts) {
      const o = rect(other);
      if (other !== part && (o.left >= at.right - 0.5 || o.right <= at.left + 0.5)) covered = Math.max(covered, Math.min(at.bottom, o.bottom) - Math.max(at.top, o.top));
    }
    if (at.height - covered > 100) problems.push(part.className + " takes " + count + " rows in " + Math.round(at.width) + " px beside " + Math.round(at.height - covered) + " px of nothing");
  }
  for (let i = 0; i < buttons.length; i += 1) {
    for (let j = i + 1; j < buttons.length; j += 1) if (overlap(rect(buttons[i]), rect(buttons[j]))) problems.push(buttons[i].textContent + " overlaps " + buttons[j].textContent);
  }
  return { presets: buttons.length, rows, problems };
`;

// The Archive month calendar: every day's amount whole, also at its widest,
// the cells apart, and the layout toggle lined up with the calendar.
export const measureArchiveCalendar = `${cutHelpers}
  const problems = [];
  const shell = document.querySelector(".calendar-widget-shell");
  const calendar = shell.querySelector(".month-cal");
  problems.push(...cutTexts(shell));
  const amounts = [...calendar.querySelectorAll(".month-cal-amt")];
  if (amounts.length === 0) problems.push("no day with an amount shown");
  else {
    const probe = amounts[0];
    const kept = probe.textContent;
    probe.textContent = ${JSON.stringify(widestDayAmount)};
    if (probe.scrollWidth > probe.clientWidth + 1 || rect(probe).right > rect(probe.parentElement).right + 0.5) problems.push("the widest amount is cut: " + Math.round(probe.clientWidth) + " px for " + Math.round(probe.scrollWidth));
    probe.textContent = kept;
  }
  const cells = [...calendar.querySelectorAll(".month-cal-cell:not(.empty)")];
  for (let i = 1; i < cells.length; i += 1) if (overlap(rect(cells[i - 1]), rect(cells[i]))) problems.push("day " + i + " overlaps day " + (i + 1));
  const toggle = rect(shell.querySelector(".calendar-layout-toggle"));
  const grid = rect(calendar);
  if (Math.abs(toggle.left - grid.left) > 1) problems.push("the toggle starts " + Math.round(toggle.left - grid.left) + " px from the calendar");
  return { width: Math.round(grid.width), shell: Math.round(rect(shell).width), amounts: amounts.length, problems };
`;

// The Import view's database line: the label over the path, both whole.
export const measureDatabaseLine = `${cutHelpers}
  const problems = [];
  const line = document.querySelector(".database-path");
  const [label, path] = line.children;
  problems.push(...cutTexts(line));
  if (rect(label).bottom > rect(path).top + 0.5) problems.push("the label and the path share a line: " + line.textContent);
  if (rect(path).right > rect(line).right + 0.5) problems.push("the path runs out of its box");
  return { problems };
`;

// The Adjust list's bottom and the editor's footer against the window's
// bottom, and whether the area under the navigation scrolls.
export const measureAdjustBottom = `${helpers}
  const problems = [];
  const main = document.querySelector(".layout-main");
  const scrolls = main.scrollHeight > main.clientHeight + 1;
  if (scrolls) problems.push("the page scrolls by " + (main.scrollHeight - main.clientHeight) + " px");
  for (const [name, element] of [
    ["the list's Previous/Next", document.querySelector(".adjustment-page-actions")],
    ["the editor's footer", document.querySelector(".adjustment-footer")],
  ]) {
    const bottom = rect(element).bottom;
    if (bottom > innerHeight + 0.5) problems.push(name + " ends at " + Math.round(bottom) + " px in a window " + innerHeight + " px high");
  }
  return { problems };
`;

// The Adjust editor's chip chart, read from its pixels: the plot's height
// between the top grid line and the time axis, the room between the value
// labels (one per grid line), and the markers (the series colour) off the
// toolbox's buttons above the plot.
export const measureChipChart = `
  const problems = [];
  const canvas = document.querySelector(".adjustment-chip-mini-canvas canvas");
  if (canvas == null) return { problems: ["no chip chart drawn"] };
  const { width, height } = canvas;
  const scale = width / canvas.getBoundingClientRect().width;
  const data = canvas.getContext("2d").getImageData(0, 0, width, height).data;
  const share = (y, test) => {
    let n = 0;
    for (let x = 0; x < width; x += 1) {
      const i = (y * width + x) * 4;
      if (test(data[i], data[i + 1], data[i + 2], data[i + 3])) n += 1;
    }
    return n / width;
  };
  const ink = (r, g, b) => r < 90 && g < 90 && b < 90;
  const axis = (r, g, b, a) => ink(r, g, b) && a > 150;
  const gridLine = (r, g, b, a) => ink(r, g, b) && a > 20 && a <= 150;
  // Rows of a line drawn over half the width, adjacent rows counted as one line.
  const lineRows = (test, from, to) => {
    const found = [];
    for (let y = from; y < to; y += 1) if (share(y, test) > 0.5 && (found.length === 0 || y - found.at(-1).end > 1)) found.push({ start: y, end: y });
      else if (found.length && share(y, test) > 0.5) found.at(-1).end = y;
    return found;
  };
  const theAxis = lineRows(axis, 0, height)[0];
  const gridLines = theAxis ? lineRows(gridLine, 0, theAxis.start) : [];
  if (!theAxis || gridLines.length === 0) return { problems: ["no plot found in the chip chart"] };
  const plot = (theAxis.start - gridLines[0].start) / scale;
  const spacing = plot / gridLines.length;
  if (plot < 120) problems.push("the plot is " + Math.round(plot) + " px high");
  if (spacing < 18) problems.push("value labels " + Math.round(spacing) + " px apart");
  // The toolbox: the ink of its buttons above the plot.
  const top = gridLines[0].start;
  let left = width;
  let right = -1;
  for (let y = 0; y < top; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const i = (y * width + x) * 4;
      if (data[i + 3] > 30 && ink(data[i], data[i + 1], data[i + 2])) {
        left = Math.min(left, x);
        right = Math.max(right, x);
      }
    }
  }
  if (right < 0) problems.push("no toolbox drawn");
  const series = getComputedStyle(document.documentElement).getPropertyValue("--c-profit").trim();
  const [pr, pg, pb] = [1, 3, 5].map((i) => parseInt(series.slice(i, i + 2), 16));
  let covered = 0;
  for (let y = 0; y < top; y += 1) {
    for (let x = Math.max(0, left - 4); x <= Math.min(width - 1, right + 4); x += 1) {
      const i = (y * width + x) * 4;
      if (data[i + 3] > 150 && Math.abs(data[i] - pr) + Math.abs(data[i + 1] - pg) + Math.abs(data[i + 2] - pb) < 90) covered += 1;
    }
  }
  if (covered > 0) problems.push("the peak marker covers the toolbox (" + covered + " px)");
  return { plot: Math.round(plot), lines: gridLines.length + 1, problems };
`;
