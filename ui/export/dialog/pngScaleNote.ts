// What the PNG export will really give: a drawing whose longer side at the
// chosen scale passes the raster cap is reduced, and the dialog says so first.
import { capScale, RASTER_CAP, svgSize } from "../../drawing/imageExport";

/** The note for drawings of these sizes at the chosen scale, or null when the scale holds. */
export function pngScaleNote(sizes: readonly { width: number; height: number }[], scale: number): string | null {
  let effective = scale;
  for (const { width, height } of sizes) effective = Math.min(effective, capScale(width, height, scale));
  if (effective >= scale) return null;
  const shown = effective >= 0.1 ? effective.toFixed(2) : effective.toPrecision(2);
  return `此图较大：PNG 的最长边上限为 ${RASTER_CAP} 像素，将按 ${shown}× 输出，而非所选的 ${scale}×。需要清晰大图时请改用 SVG。`;
}

/** The note for the given SVG texts (the images the export would write). */
export function pngScaleNoteOf(svgs: readonly string[], scale: number): string | null {
  return pngScaleNote(svgs.map(svgSize), scale);
}
