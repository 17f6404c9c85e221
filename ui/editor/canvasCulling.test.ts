import { drawsDetail, instanceInBox, viewBox, viewInside } from "./canvasCulling";

describe("the drawn part of the scene", () => {
  it("is the camera's view in scene units, widened by the margin on each side", () => {
    const cam = { tx: 100, ty: 50, k: 2 };
    expect(viewBox(cam, 800, 600)).toEqual({ x0: -50, y0: -25, x1: 350, y1: 275 });
    expect(viewBox(cam, 800, 600, 0.25)).toEqual({ x0: -150, y0: -100, x1: 450, y1: 350 });
  });

  it.each([
    ["the same camera", { tx: 100, ty: 50, k: 2 }, true],
    ["a pan within the margin", { tx: -50, ty: 120, k: 2 }, true],
    ["a pan past the margin", { tx: -120, ty: 50, k: 2 }, false],
    ["a zoom in", { tx: 0, ty: 0, k: 4 }, true],
    ["a zoom out past the margin", { tx: 100, ty: 50, k: 1.2 }, false],
  ])("keeps %s inside the drawn part: %s", (_, cam, inside) => {
    const drawn = viewBox({ tx: 100, ty: 50, k: 2 }, 800, 600, 0.25);
    expect(viewInside(cam, 800, 600, drawn)).toBe(inside);
  });

  it("counts an instance whose drawing reaches into the box, at its layer's offset", () => {
    const box = { x0: 0, y0: 0, x1: 100, y1: 100 };
    expect(instanceInBox({ x: 150, y: 50 }, 0, 0, box, 60)).toBe(true);
    expect(instanceInBox({ x: 170, y: 50 }, 0, 0, box, 60)).toBe(false);
    expect(instanceInBox({ x: 170, y: 50 }, -20, 0, box, 60)).toBe(true);
    expect(instanceInBox({ x: 50, y: -70 }, 0, 0, box, 60)).toBe(false);
  });

  it("draws in full from the readable zoom up", () => {
    expect([0.2, 0.39, 0.4, 1, 2.5].map((k) => drawsDetail(k))).toEqual([false, false, true, true, true]);
    // The threshold follows the text's size on the screen: twice the pixels, half the zoom.
    expect([0.19, 0.2, 0.3].map((k) => drawsDetail(k, 2))).toEqual([false, true, true]);
  });
});
