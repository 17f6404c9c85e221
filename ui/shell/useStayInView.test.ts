import { shiftIntoArea } from "./useStayInView";

describe("a floating box kept in view", () => {
  const area = { left: 0, top: 0, right: 500, bottom: 400 };
  // [what, box, flip shift, wanted shift]
  const cases: [string, { left: number; right: number; top: number; bottom: number }, number | undefined, { dx: number; dy: number }][] = [
    ["inside stays", { left: 10, right: 200, top: 10, bottom: 100 }, undefined, { dx: 0, dy: 0 }],
    ["past the right edge is shifted in", { left: 400, right: 600, top: 10, bottom: 100 }, undefined, { dx: -100, dy: 0 }],
    ["past the bottom is lifted", { left: 10, right: 100, top: 350, bottom: 450 }, undefined, { dx: 0, dy: -50 }],
    ["past the left edge is shifted right", { left: -30, right: 100, top: 10, bottom: 100 }, undefined, { dx: 30, dy: 0 }],
    ["past the right flips when the other side fits", { left: 400, right: 600, top: 10, bottom: 100 }, -390, { dx: -390, dy: 0 }],
    ["past the right is shifted when the flip would not fit", { left: 300, right: 600, top: 10, bottom: 100 }, -390, { dx: -100, dy: 0 }],
    ["wider than the area keeps its left edge in", { left: 100, right: 700, top: 10, bottom: 100 }, undefined, { dx: -100, dy: 0 }],
  ];
  it.each(cases)("%s", (_what, box, flip, want) => {
    expect(shiftIntoArea(box, area, flip)).toEqual(want);
  });
});
