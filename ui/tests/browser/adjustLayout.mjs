// Measures of the Adjust view's layout, run inside the page: by the window
// test in the desktop program (WebDriver's execute) and by the browser test
// in Chromium. Each is the body of a function that returns what it found.

// The longest count line of a history of 60,000 entries on its last page of 250 rows.
export const widestCount = "59,751-60,000 shown // 60,000 matching // 60,000 records";
// Every issue an entry can have, as its pill reads.
export const issueTexts = ["Missing name", "Missing currency", "Missing buy-in", "Missing end", "Missing place", "Missing field", "Place > field"];

// Page-side helpers shared by the measuring scripts below and those of viewsLayout.mjs.
export const helpers = `
  const rect = (e) => e.getBoundingClientRect();
  const overlap = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
  const pen = document.createElement("canvas").getContext("2d");
  const textWidth = (text, element) => {
    const style = getComputedStyle(element);
    pen.font = style.fontStyle + " " + style.fontWeight + " " + style.fontSize + " " + style.fontFamily;
    return pen.measureText(text).width;
  };
  // The lines the texts inside element take.
  const lines = (element) => {
    const tops = new Set();
    const walk = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
    for (let node = walk.nextNode(); node != null; node = walk.nextNode()) {
      const range = document.createRange();
      range.selectNodeContents(node);
      for (const r of range.getClientRects()) if (r.width > 0) tops.add(Math.round(r.top));
    }
    return tops.size;
  };
  // The part of the window below the navigation.
  const sight = () => ({ top: rect(document.querySelector(".topnav")).bottom, bottom: innerHeight });
  const nameOf = (element) => element.textContent.trim() || element.getAttribute("aria-label") || element.className || element.tagName;
`;

// The list card: rows wholly in sight, and everything of the toolbar, filters and table that is cut or overlaps.
export const measureList = `${helpers}
  const problems = [];
  const box = document.querySelector(".adjustment-table-scroll");
  const view = rect(box);
  const top = Math.max(view.top, rect(box.querySelector("thead")).bottom, sight().top);
  const bottom = Math.min(view.bottom, sight().bottom);
  const rows = [...box.querySelectorAll("tbody tr[data-key]")];
  const inSight = rows.filter((row) => rect(row).top >= top - 0.5 && rect(row).bottom <= bottom + 0.5).length;

  for (const cell of box.querySelectorAll("th, tbody td")) {
    if (cell.scrollWidth > cell.clientWidth + 1) problems.push("cell cut: " + cell.textContent);
    for (const part of cell.children) {
      if (part.scrollWidth > part.clientWidth + 1) problems.push("text cut: " + part.textContent);
    }
  }
  const pillFits = (pill) => {
    const cell = pill.closest("td");
    const style = getComputedStyle(cell);
    const inner = rect(cell).right - parseFloat(style.paddingRight) - parseFloat(style.borderRightWidth);
    return pill.scrollWidth <= pill.clientWidth + 1 && rect(pill).right <= inner + 0.5 && lines(pill) === 1;
  };
  const pills = [...box.querySelectorAll("td .status-pill")];
  for (const pill of pills) if (!pillFits(pill)) problems.push("pill cut: " + pill.textContent);
  // Every issue text in the Data column's pill, whichever the history holds.
  const probe = box.querySelector("tbody tr[data-key] td:nth-child(5) .status-pill")?.firstChild;
  if (probe == null) problems.push("no Data pill shown");
  else {
    const kept = probe.nodeValue;
    for (const text of ${JSON.stringify(issueTexts)}) {
      probe.nodeValue = text;
      if (!pillFits(probe.parentElement)) problems.push("pill cut: " + text);
    }
    probe.nodeValue = kept;
  }

  // The toolbar with the count line as shown and at its widest.
  const toolbar = document.querySelector(".adjustment-table-toolbar");
  const count = toolbar.querySelector(".table-sub");
  const toolbarParts = () => [
    count,
    toolbar.querySelector(".adjustment-toolbar-actions .btn-zine"),
    toolbar.querySelector(".adjustment-search"),
    ...document.querySelectorAll(".adjustment-filter-field > span, .adjustment-filter-field > input, .adjustment-filter-field > select, .adjustment-clear-filters"),
  ];
  const checkToolbar = (label) => {
    if (lines(count) !== 1 || count.scrollWidth > count.clientWidth + 1) problems.push(label + ": count line wraps or is cut");
    const parts = toolbarParts();
    for (const part of parts.slice(1, 3)) if (lines(part) > 1) problems.push(label + ": " + nameOf(part) + " wraps");
    for (let i = 0; i < parts.length; i += 1) {
      for (let j = i + 1; j < parts.length; j += 1) {
        if (overlap(rect(parts[i]), rect(parts[j]))) problems.push(label + ": " + nameOf(parts[i]) + " overlaps " + nameOf(parts[j]));
      }
    }
    if (rect(toolbar).bottom > rect(document.querySelector(".adjustment-filter-row")).top + 0.5) problems.push(label + ": toolbar runs into the filters");
  };
  checkToolbar("shown");
  const shownCount = count.firstChild.nodeValue;
  count.firstChild.nodeValue = ${JSON.stringify(widestCount)};
  checkToolbar("widest");
  count.firstChild.nodeValue = shownCount;

  if (box.scrollWidth > box.clientWidth + 1) problems.push("the table scrolls sideways: " + box.scrollWidth + " px in " + box.clientWidth);
  const main = document.querySelector(".layout-main");
  if (main.scrollWidth > main.clientWidth + 1) problems.push("the page scrolls sideways");
  // Whether the page itself scrolls to bring the list and editor into sight.
  const pageScrolls = main.scrollHeight > main.clientHeight + 1;
  return { inSight, rows: rows.length, pills: pills.map((p) => p.textContent), count: shownCount, pageScrolls, problems };
`;

// The editor: each field brought into its view must be there to see and to
// click (not under the footer), and wide enough for its whole value.
export const measureEditor = `${helpers}
  const problems = [];
  const editor = document.querySelector(".adjustment-editor");
  const footer = document.querySelector(".adjustment-footer");
  const card = document.querySelector(".adjustment-editor-card");
  // What a field shows: the option's text, the value, or a date and time in
  // its longer 12-hour form.
  const shown = (field) => {
    if (field.tagName === "SELECT") return field.selectedOptions[0]?.textContent ?? "";
    if (field.type === "datetime-local") return "12/31/2026, 12:59 PM";
    return field.value;
  };
  // Room the control itself takes inside its box: the menu arrow, the spin
  // buttons, a date picker's button.
  const controlRoom = (field) => (field.tagName === "SELECT" || field.type === "datetime-local" ? 24 : field.type === "number" ? 20 : 0);
  const fields = [...editor.querySelectorAll(".adjustment-field input, .adjustment-field select")];
  for (const field of fields) {
    const label = field.closest(".adjustment-field").firstChild.textContent;
    const style = getComputedStyle(field);
    const room = field.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - controlRoom(field);
    const need = textWidth(shown(field), field);
    if (need > room) problems.push(label + " shows " + Math.round(room) + " px of " + Math.round(need) + " (" + shown(field) + ")");
    field.scrollIntoView({ block: "nearest" });
    const at = rect(field);
    for (const [x, y] of [[at.left + 4, at.top + 4], [at.right - 4, at.bottom - 4], [(at.left + at.right) / 2, (at.top + at.bottom) / 2]]) {
      const hit = document.elementFromPoint(x, y);
      if (hit == null || !(hit === field || field.contains(hit))) {
        problems.push(label + " is hidden by " + (hit == null ? "nothing" : nameOf(hit).slice(0, 60)));
        break;
      }
    }
    if (overlap(at, rect(footer))) problems.push(label + " lies under the footer");
  }
  editor.scrollTop = 0;
  return {
    fields: fields.length,
    footer: Math.round(rect(footer).height),
    card: Math.round(rect(card).height),
    problems,
  };
`;
