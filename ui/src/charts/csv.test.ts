import { afterEach, describe, expect, it, vi } from "vitest";
import { csvFileName, csvText, exportCsv } from "./csv";

describe("csvFileName", () => {
  it.each([
    ["Daily results chart", "daily-results-chart.csv"],
    ["Line chart", "line-chart.csv"],
    ["%%% !!!", "chart.csv"],
    ["  Actual BB versus all-in EV BB chart ", "actual-bb-versus-all-in-ev-bb-chart.csv"],
    ["<img src=x onerror=alert(1)>", "img-src-x-onerror-alert-1.csv"],
  ])("%s gives %s", (label, name) => {
    expect(csvFileName(label)).toBe(name);
  });
});

describe("csvText", () => {
  it("quotes only values with quotes, commas or line breaks and ends rows with CRLF", () => {
    const text = csvText(
      ["Label", "Value"],
      [
        ["Sunday, Major", 1.5],
        ['The "Big" $55', null],
        ['two\nlines', undefined],
        ["<img src=x onerror=alert(1)>", -3],
        ['cr\rhere', 0],
      ],
    );
    expect(text).toBe(
      'Label,Value\r\n"Sunday, Major",1.5\r\n"The ""Big"" $55",\r\n"two\nlines",\r\n<img src=x onerror=alert(1)>,-3\r\n"cr\rhere",0',
    );
  });
});

describe("exportCsv", () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });

  it("downloads the text through a temporary hidden link and releases the address afterwards", async () => {
    vi.useFakeTimers();
    let blob: Blob | undefined;
    const create = vi.spyOn(URL, "createObjectURL").mockImplementation((b) => {
      blob = b as Blob;
      return "blob:test/1";
    });
    const revoke = vi.spyOn(URL, "revokeObjectURL").mockImplementation(() => {});
    const clicks: HTMLAnchorElement[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      clicks.push(this);
    });

    exportCsv({ filename: "chip-stack-history-chart.csv", headers: ["Time", "Hand ID"], rows: [["t", "a,b"]] });

    expect(create).toHaveBeenCalledOnce();
    expect(clicks).toHaveLength(1);
    expect(clicks[0].download).toBe("chip-stack-history-chart.csv");
    expect(clicks[0].getAttribute("href")).toBe("blob:test/1");
    expect(clicks[0].hidden).toBe(true);
    expect(clicks[0].isConnected).toBe(false);
    expect(blob?.type).toBe("text/csv;charset=utf-8");
    expect(await blob?.text()).toBe('Time,Hand ID\r\nt,"a,b"');
    expect(revoke).not.toHaveBeenCalled();
    vi.runAllTimers();
    expect(revoke).toHaveBeenCalledWith("blob:test/1");
  });

  it("does nothing without a document", () => {
    const create = vi.spyOn(URL, "createObjectURL");
    vi.stubGlobal("document", undefined);
    expect(() => exportCsv({ filename: "x.csv", headers: [], rows: [] })).not.toThrow();
    expect(create).not.toHaveBeenCalled();
  });
});
