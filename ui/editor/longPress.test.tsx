// @vitest-environment jsdom
import { act, type ReactElement, useRef } from "react";
import { vi } from "vitest";
import { cleanup, render } from "../shell/testing/render";
import { basic, project, top } from "../document/testing/projectBuilder";
import type { LayoutInstance } from "../drawing/treeLayout";

const started: [string, string][] = [];
vi.mock("../assistant/propose", () => ({
  startProposeSession: async (docId: string, nodeId: string) => void started.push([docId, nodeId]),
}));
const { useLongPress } = await import("./useLongPress");

const tree = project([top("T", "or", ["X1"], { label: "顶" }), basic("X1", { label: "甲" })]);
const instances: Record<string, LayoutInstance> = {
  T: { nodeId: "T", path: ["T"], x: 0, y: 0 },
  X1: { nodeId: "X1", path: ["T", "X1"], x: 0, y: 120 },
};

function Canvas(): ReactElement {
  const host = useRef<HTMLDivElement>(null);
  const ring = useLongPress({
    host,
    found: (el) => {
      const key = (el?.closest("[data-key]") as HTMLElement | null)?.dataset.key;
      return key ? { inst: instances[key], layer: "main" } : null;
    },
    project: tree,
    docId: "d1",
    preset: "standard",
  });
  return (
    <div ref={host}>
      <span data-key="T">T</span>
      <span data-key="X1">X1</span>
      {ring ? <i data-testid="ring" data-x={ring.x} data-y={ring.y} /> : null}
    </div>
  );
}

const fire = (target: EventTarget, type: string, x = 10, y = 10) =>
  act(() => void target.dispatchEvent(new MouseEvent(type, { bubbles: true, button: 0, clientX: x, clientY: y })));
const node = (key: string) => document.querySelector(`[data-key="${key}"]`)!;
const ring = () => document.querySelector('[data-testid="ring"]');
const advance = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

beforeEach(() => {
  vi.useFakeTimers();
  started.length = 0;
  render(<Canvas />);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

test("the ring shows after 220 ms beside the node and the session starts at 700 ms", () => {
  fire(node("T"), "pointerdown");
  advance(219);
  expect(ring()).toBeNull();
  advance(1);
  expect(ring()).not.toBeNull();
  expect(Number(ring()!.getAttribute("data-x"))).toBeGreaterThan(56);
  advance(480);
  expect(started).toEqual([["d1", "T"]]);
  expect(ring()).toBeNull();
});

test("moving more than 4 pixels or releasing cancels; a basic event never starts", () => {
  fire(node("T"), "pointerdown", 10, 10);
  advance(300);
  fire(window, "pointermove", 13, 12);
  expect(ring()).not.toBeNull();
  fire(window, "pointermove", 15, 10);
  expect(ring()).toBeNull();
  advance(1000);
  fire(node("T"), "pointerdown");
  advance(500);
  fire(window, "pointerup");
  advance(1000);
  fire(node("X1"), "pointerdown");
  advance(1000);
  expect(ring()).toBeNull();
  expect(started).toEqual([]);
});
