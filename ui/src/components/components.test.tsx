import { fireEvent, render, screen } from "@testing-library/react";
import { Zap } from "lucide-react";
import { describe, expect, it, vi } from "vitest";
import { CardHeader } from "./CardHeader";
import { EmptyState } from "./EmptyState";
import { KpiTile } from "./KpiTile";
import { toggleSort } from "./sort";
import { SortHeader } from "./SortHeader";
import { SortRow } from "./SortRow";
import { TabButton } from "./TabButton";

describe("shared components", () => {
  it("renders KPI tiles with and without a tone", () => {
    const { container } = render(
      <>
        <KpiTile label="Net" value="+$5.00" tone="profit" />
        <KpiTile label="Hands" value="1,024" />
      </>,
    );
    const values = container.querySelectorAll(".retro-kpi-box > .retro-kpi-value");
    expect([...values].map((v) => v.className)).toEqual(["retro-kpi-value text-profit", "retro-kpi-value"]);
    expect(container.querySelector(".retro-kpi-label")?.textContent).toBe("Net");
  });

  it("shows a card header's action in place of its dot", () => {
    const { container } = render(
      <>
        <CardHeader title="Bounties" dot="bounty" />
        <CardHeader title="Live" dot="bounty" action={<button type="button">Go</button>} />
      </>,
    );
    const [first, second] = container.querySelectorAll(".retro-card-header");
    expect(first.innerHTML).toBe('<span>Bounties</span><span class="browser-dot bounty"></span>');
    expect(second.querySelector(".browser-dot")).toBeNull();
    expect(second.querySelector("button")?.textContent).toBe("Go");
  });

  it("marks the active sort column with its direction", () => {
    const onClick = vi.fn();
    const { container } = render(
      <table>
        <thead>
          <tr>
            <SortHeader label="Buy-in" active direction="asc" onClick={onClick} right />
            <SortHeader label="Name" active={false} direction="asc" onClick={onClick} />
            <SortHeader label="Time" active direction="desc" onClick={onClick} />
          </tr>
        </thead>
      </table>,
    );
    const [buyIn, name, time] = container.querySelectorAll("th");
    expect(buyIn.className).toBe("num");
    expect(buyIn.querySelector(".sort-head.right svg")?.getAttribute("class")).toContain("chevron-up");
    expect(name.querySelector("svg")).toBeNull();
    expect(time.querySelector("svg")?.getAttribute("class")).toContain("chevron-down");
    expect(time.querySelector("svg")?.getAttribute("width")).toBe("12");
    fireEvent.click(name);
    expect(onClick).toHaveBeenCalledTimes(1);
  });

  it("renders a sort row of bracketed upper-case options", () => {
    const onSelect = vi.fn();
    render(
      <SortRow
        activeKey="time"
        direction="desc"
        options={[
          { key: "time", label: "Time" },
          { key: "buyin", label: "Buy-in" },
        ]}
        onSelect={onSelect}
      />,
    );
    const buttons = screen.getAllByRole("button");
    expect(buttons.map((b) => b.textContent)).toEqual(["[TIME]", "[BUY-IN]"]);
    expect(buttons.map((b) => b.className)).toEqual(["active", ""]);
    expect(buttons[0].querySelector("svg")).not.toBeNull();
    fireEvent.click(buttons[1]);
    expect(onSelect).toHaveBeenCalledWith("buyin");
  });

  it("toggles sorting: same key flips, another key starts descending", () => {
    const flipped = toggleSort("buyin", { key: "buyin", direction: "desc" });
    expect(flipped).toEqual({ key: "buyin", direction: "asc" });
    expect(toggleSort("time", flipped)).toEqual({ key: "time", direction: "desc" });
  });

  it("renders tab buttons and empty boxes", () => {
    const onClick = vi.fn();
    const { container } = render(
      <>
        <TabButton active onClick={onClick} label="Overview" icon={<Zap size={14} />} />
        <TabButton active={false} onClick={onClick} label="Deep Dive" />
        <EmptyState>No events yet.</EmptyState>
        <EmptyState compact>No chart data available.</EmptyState>
      </>,
    );
    const [active, idle] = container.querySelectorAll("button");
    expect(active.className).toBe("btn-zine active");
    expect(active.firstElementChild?.tagName.toLowerCase()).toBe("svg");
    expect(active.lastElementChild?.outerHTML).toBe("<span>Overview</span>");
    expect(idle.className).toBe("btn-zine");
    fireEvent.click(idle);
    expect(onClick).toHaveBeenCalledTimes(1);
    expect([...container.querySelectorAll("div")].map((d) => d.className)).toEqual([
      "empty-dashed",
      "empty-dashed compact-empty",
    ]);
  });
});
