// @vitest-environment jsdom
import { basic, project, top } from "../document/testing/projectBuilder";
import type { Project } from "../document/treeModel";
import {
  blobToBase64,
  capScale,
  makeThumbnail,
  rasterSize,
  setThumbnailNameInCircleSource,
  storedNameInCircle,
  svgSize,
  textToBase64,
  thumbnailScale,
} from "./imageExport";
import { renderTreeSvg } from "./treeSvg";

const small = project([top("T", "or", ["X1"], { label: "顶" }), basic("X1", { label: "阀门内漏失效" })]);

function decode(b64: string): string {
  return new TextDecoder().decode(Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)));
}

describe("sizes and scales", () => {
  it("reads the root element's own width and height only", () => {
    expect(svgSize('<svg xmlns="x" stroke-width="3" width="528" height="446.5"><rect width="9"/></svg>')).toEqual({
      width: 528,
      height: 446.5,
    });
    expect(svgSize('<?xml version="1.0"?><svg viewBox="0 0 5 5"><rect width="9" height="9"/></svg>')).toEqual({
      width: 0,
      height: 0,
    });
    expect(svgSize('<svg width="100%" height="3e2">')).toEqual({ width: 0, height: 0 });
    expect(svgSize("")).toEqual({ width: 0, height: 0 });
  });

  it("caps the longer side at 16000 pixels and honours smaller requests", () => {
    expect(capScale(5000, 100, 4)).toBe(3.2);
    expect(capScale(100, 5000, 2)).toBe(2);
    expect(capScale(0, 100, 4)).toBe(4);
    expect(capScale(100, 100, 0.01)).toBe(0.01);
    expect(rasterSize(5000, 100, 4)).toEqual({ width: 16000, height: 320 });
    expect(rasterSize(0, 0, 3)).toEqual({ width: 1, height: 1 });
  });

  it.each([
    [2000, 500, 512, 128],
    [200, 100, 512, 256],
    [300, 600, 256, 512],
  ])("a %d × %d drawing gives a %d × %d thumbnail", (w, h, tw, th) => {
    expect(rasterSize(w, h, thumbnailScale(w, h))).toEqual({ width: tw, height: th });
  });

  it("falls back to scale 1 without a usable size", () => {
    expect(thumbnailScale(0, 0)).toBe(1);
    expect(thumbnailScale(Infinity, 1)).toBe(1);
    expect(thumbnailScale(NaN, NaN)).toBe(1);
  });
});

describe("base64", () => {
  it("encodes the UTF-8 bytes of a text", () => {
    expect(textToBase64("事故树")).toBe("5LqL5pWF5qCR");
    expect(textToBase64("")).toBe("");
    const long = "树".repeat(100000);
    expect(decode(textToBase64(long))).toBe(long);
  });

  it("reads a blob without the data-URL prefix", async () => {
    expect(await blobToBase64(new Blob([new Uint8Array([0, 1, 2, 250])]))).toBe("AAEC+g==");
    expect(await blobToBase64(new Blob([]))).toBe("");
  });
});

describe("makeThumbnail", () => {
  const png = new Blob([new Uint8Array([0x89, 0x50, 0x4e, 0x47])], { type: "image/png" });

  it("gives the merged drawing as SVG and the PNG at the thumbnail scale", async () => {
    const calls: number[] = [];
    const thumb = await makeThumbnail(small, 4000, {
      rasterise: async (_svg, scale) => {
        calls.push(scale);
        return png;
      },
    });
    expect(thumb).not.toBeNull();
    const svg = decode(thumb!.svg);
    expect(svg).toBe(renderTreeSvg(small, { scope: "merged", labelMode: "full", margin: 48 }));
    const { width, height } = svgSize(svg);
    expect(calls).toEqual([512 / Math.max(width, height)]);
    expect(thumb!.png).toBe("iVBORw==");
  });

  it("keeps the SVG and drops the PNG when rasterising fails or is too slow", async () => {
    const failed = await makeThumbnail(small, 4000, { rasterise: () => Promise.reject(new Error("SVG 载入失败")) });
    expect(failed?.png).toBeNull();
    expect(failed?.svg).toBeTruthy();
    const slow = await makeThumbnail(small, 20, { rasterise: () => new Promise<Blob>(() => {}) });
    expect(slow).toEqual({ svg: failed!.svg, png: null });
  });

  it("gives nothing when the drawing cannot be made", async () => {
    const broken = { ...small, tree: null } as unknown as Project;
    expect(await makeThumbnail(broken, 4000, { rasterise: async () => png })).toBeNull();
  });

  it("takes names in circles from the current setting", async () => {
    const rasterise = async () => png;
    const inCircle = renderTreeSvg(small, { nameInCircle: true });
    expect(inCircle).not.toBe(renderTreeSvg(small));
    // By default the stored canvas setting, "1" only meaning on.
    localStorage.setItem("kolve.canvas.nameincircle", "1");
    expect(decode((await makeThumbnail(small, 4000, { rasterise }))!.svg)).toBe(inCircle);
    localStorage.setItem("kolve.canvas.nameincircle", "true");
    expect(decode((await makeThumbnail(small, 4000, { rasterise }))!.svg)).toBe(renderTreeSvg(small));
    // A source set by the UI store wins over storage; an explicit option over both.
    setThumbnailNameInCircleSource(() => true);
    try {
      expect(decode((await makeThumbnail(small, 4000, { rasterise }))!.svg)).toBe(inCircle);
      const explicit = decode((await makeThumbnail(small, 4000, { rasterise, nameInCircle: false }))!.svg);
      expect(explicit).toBe(renderTreeSvg(small));
    } finally {
      setThumbnailNameInCircleSource(storedNameInCircle);
      localStorage.removeItem("kolve.canvas.nameincircle");
    }
  });
});
