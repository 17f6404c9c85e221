import { tooltipLeft } from "./LabelTooltip";

test("the label tooltip stays centred over its node, moved inside the canvas near an edge", () => {
  // [node centre x, tooltip width, canvas width, left edge]
  const cases: [number, number, number, number][] = [
    [500, 200, 1000, 400], // room on both sides: centred
    [980, 200, 1000, 796], // near the right edge: ends 4 inside it, at full width
    [20, 200, 1000, 4], // near the left edge
    [100, 300, 250, 4], // wider than the canvas: starts at the left edge
  ];
  for (const [x, width, area, left] of cases) expect([x, width, area, tooltipLeft(x, width, area)]).toEqual([x, width, area, left]);
});
