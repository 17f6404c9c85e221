// A drawing passed to the Word report: SVG with a PNG of the same picture.

export interface ReportFigure {
  svg: string;
  /** Standard base64 of the PNG. */
  pngBase64: string;
  /** Size of the SVG in px. */
  width: number;
  height: number;
  caption: string;
}

const MAX_FIGURE_WIDTH = 600;
const MAX_FIGURE_HEIGHT = 820;

/** The size a figure is embedded at: shrunk to fit 600 × 820 px, never enlarged. */
export function fittedSize(width: number, height: number): { width: number; height: number } {
  if (!(width > 0) || !(height > 0)) return { width: 600, height: 450 };
  const scale = Math.min(1, MAX_FIGURE_WIDTH / width, MAX_FIGURE_HEIGHT / height);
  return { width: Math.round(width * scale), height: Math.round(height * scale) };
}
