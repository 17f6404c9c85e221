// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import type { CurvePoint } from "../../document/analysisClient";
import { curveSvg, niceCeiling } from "./curveSvg";

const childProcess = (await import(/* @vite-ignore */ "node:child_process")) as typeof import("node:child_process");

const points = (ts: number[], f: (t: number) => number): CurvePoint[] => ts.map((t) => ({ t, unreliability: f(t), density: null }));
const range = (end: number, n = 10) => Array.from({ length: n + 1 }, (_, i) => (end * i) / n);

function parse(svg: string): Document {
  const doc = new DOMParser().parseFromString(svg, "image/svg+xml");
  expect(doc.querySelector("parsererror")).toBeNull();
  return doc;
}
const texts = (doc: Document, anchor: string) =>
  [...doc.querySelectorAll("text")].filter((t) => t.getAttribute("text-anchor") === anchor && t.getAttribute("font-size") === "9").map((t) => t.textContent);

describe("curveSvg", () => {
  it("gives null for no points", () => {
    expect(curveSvg([], 5)).toBeNull();
  });

  it.each([
    {
      name: "points to t = 1000 with MTTF 1800 (the axis reaches past the MTTF)",
      pts: points(range(1000), (t) => 1 - Math.exp(-t / 1800)),
      mttf: 1800,
      times: ["0", "378", "756", "1134", "1512", "1890"],
      marker: { x: 58 + (1800 / 1890) * 444, anchor: "end" },
    },
    {
      // Stretched to 5250 the curve would fill a fifth of the plot: the MTTF is named instead.
      name: "points to t = 1000 with MTTF 5000 (far beyond the curve)",
      pts: points(range(1000), (t) => 1 - Math.exp(-t / 5000)),
      mttf: 5000,
      times: ["0", "200", "400", "600", "800", "1000"],
      marker: null,
      note: "MTTF = 5000（超出图示时间范围）",
    },
    {
      name: "points to t = 0.002",
      pts: points(range(0.002), (t) => t * 10),
      mttf: null,
      times: ["0", "0.0004", "0.0008", "0.0012", "0.0016", "0.0020"],
      marker: null,
    },
    {
      name: "largest unreliability 0.3",
      pts: points(range(10), (t) => 0.03 * t),
      mttf: 2,
      fLabels: ["0.50", "0.40", "0.30", "0.20", "0.10", "0.00"],
      marker: { x: 58 + (2 / 10) * 444, anchor: "start" },
    },
    {
      name: "all unreliability values 0",
      pts: points(range(10), () => 0),
      mttf: Infinity,
      fLabels: ["1.00", "0.80", "0.60", "0.40", "0.20", "0.00"],
      marker: null,
      bottomEdge: true,
    },
    {
      name: "F(T) near 1e-4 (labels tell the lines apart)",
      pts: points(range(100), (t) => 1e-6 * t),
      mttf: undefined,
      fLabels: ["2e-4", "1.6e-4", "1.2e-4", "8e-5", "4e-5", "0"],
      marker: null,
    },
    {
      name: "F(T) near 0.01",
      pts: points(range(100), (t) => 1e-4 * t),
      mttf: null,
      fLabels: ["0.02", "0.016", "0.012", "0.008", "0.004", "0"],
      marker: null,
    },
  ])("$name", ({ pts, mttf, times, fLabels, marker, bottomEdge, note }) => {
    const image = curveSvg(pts, mttf)!;
    expect([image.width, image.height]).toEqual([520, 300]);
    const doc = parse(image.svg);
    const root = doc.documentElement;
    expect([root.namespaceURI, root.getAttribute("viewBox")]).toEqual(["http://www.w3.org/2000/svg", "0 0 520 300"]);
    if (times) expect(texts(doc, "middle")).toEqual(times);
    if (fLabels) expect(texts(doc, "end").filter((t) => t !== "MTTF")).toEqual(fLabels);
    const dashed = doc.querySelector("line[stroke-dasharray]");
    const label = [...doc.querySelectorAll("text")].find((t) => t.textContent === "MTTF");
    if (marker) {
      expect(Number(dashed!.getAttribute("x1"))).toBeCloseTo(marker.x, 9);
      expect(label!.getAttribute("text-anchor")).toBe(marker.anchor);
      expect(Number(label!.getAttribute("x"))).toBeCloseTo(marker.x + (marker.anchor === "end" ? -4 : 4), 9);
    } else {
      expect(dashed).toBeNull();
      expect(label).toBeUndefined();
    }
    const d = doc.querySelector("path")!.getAttribute("d")!;
    expect(d).toMatch(/^M\d+\.\d \d+\.\d( L\d+\.\d \d+\.\d)*$/);
    expect(d.split(" L")).toHaveLength(pts.length);
    if (bottomEdge) expect(d.split(" L").every((p) => p.endsWith(" 256.0"))).toBe(true);
    const notes = [...doc.querySelectorAll("text")].map((t) => t.textContent ?? "").filter((t) => t.startsWith("MTTF ="));
    expect(notes).toEqual(note ? [note] : []);
  });

  it("keeps tMax at the last time when the MTTF lies inside the curve", () => {
    const doc = parse(
      curveSvg(
        points(range(10), (t) => t / 20),
        4,
      )!.svg,
    );
    expect(texts(doc, "middle").at(-1)).toBe("10");
  });

  it.each([
    [0, 1],
    [-2, 1],
    [0.318, 0.5],
    [1, 1],
    [1.5, 2],
    [0.0031, 0.005],
    [7, 10],
    [0.2, 0.2],
  ])("niceCeiling(%s) = %s", (v, c) => {
    expect(niceCeiling(v)).toBeCloseTo(c, 12);
  });

  it("passes xmllint", () => {
    const image = curveSvg(
      points(range(1000), (t) => 1 - Math.exp(-t / 5000)),
      5000,
    )!;
    const run = childProcess.spawnSync("xmllint", ["--noout", "-"], { input: image.svg, encoding: "utf8" });
    expect(run.error, "xmllint (Debian's libxml2-utils) is needed").toBeUndefined();
    expect(run.stderr).toBe("");
    expect(run.status).toBe(0);
  });
});
