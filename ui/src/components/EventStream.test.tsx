import { render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { EventStream } from "./EventStream";

describe("EventStream", () => {
  it("shows the empty text in a compact box", () => {
    const { container } = render(<EventStream events={[]} />);
    expect(screen.getByText("No events yet.").className).toBe("empty-dashed compact-empty");
    expect(container.querySelector(".event-stream-content")).toBeNull();
  });

  it("shows rows in the given order with ok and bad dots, messages as text", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const events = [
      { id: 2, at: "not a time", kind: "hand_history", status: "error", message: "<b>bad</b> file" },
      { id: 1, at: "2024-03-10T10:00:00Z", kind: "finish", status: "ok", message: "Hot finished 1st for $10.00" },
      { id: 1, at: "2024-03-10T10:00:00Z", kind: "finish", status: "ok", message: "Hot [2] twin" },
    ];
    const { container } = render(<EventStream events={events} />);
    const rows = [...container.querySelectorAll(".event-row")];
    expect(rows.map((row) => row.querySelector(".event-message")!.textContent)).toEqual([
      "<b>bad</b> file",
      "Hot finished 1st for $10.00",
      "Hot [2] twin",
    ]);
    expect(rows.map((row) => row.querySelector(".event-dot")!.className)).toEqual(["event-dot bad", "event-dot ok", "event-dot ok"]);
    expect(rows[0].querySelector(".event-meta")!.textContent).toBe("hand_history // not a time");
    expect(container.querySelector("b")).toBeNull();
    expect(error).not.toHaveBeenCalled();
    error.mockRestore();
  });
});
