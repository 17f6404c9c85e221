import { barShift } from "./proposalBarPlace";

test("the proposal bar keeps inside the canvas and off the zoom controls, sideways first", () => {
  const area = { left: 8, top: 8, right: 692, bottom: 492 };
  const zoom = { left: 520, top: 446, right: 688, bottom: 480 };
  const bar = (left: number, top: number, width = 360, height = 80) => ({ left, top, right: left + width, bottom: top + height });
  // [bar, zoom controls, shift]
  const cases: [ReturnType<typeof bar>, typeof zoom | null, { dx: number; dy: number }][] = [
    [bar(100, 200), zoom, { dx: 0, dy: 0 }], // clear of both
    [bar(500, 200), zoom, { dx: -168, dy: 0 }], // past the right edge: moved in
    [bar(300, 420, 360, 60), zoom, { dx: 520 - 8 - 660, dy: 0 }], // over the controls with room on the left: moved left
    [bar(100, 420, 600, 60), zoom, { dx: -8, dy: 446 - 8 - 480 }], // too wide to pass beside them: in from the edge and lifted above
    [bar(300, 400), null, { dx: 0, dy: 0 }],
  ];
  for (const [b, z, want] of cases) expect([b, barShift(b, area, z)]).toEqual([b, want]);
});
