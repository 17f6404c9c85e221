// The one colour palette of the web UI. Views take their colours from it by key.
export const theme = {
  brand: "#1A1E27",
  brandDeep: "#0E131B",
  ink: "#16202E",
  ink2: "#45536A",
  ink3: "#8593A8",
  line: "#D8DEE7",
  hairline: "#E7EBF1",
  panel: "#F8F9FB",
  well: "#EDF0F4",
  canvas: "#FDFDFE",
  accent: "#C2338B",
  accentSoft: "#FBEDF5",
  seq: "#3D57D6",
  warn: "#D97E0F",
  warnSoft: "#FBF3E6",
  ok: "#2E7D46",
  energy: "#2FE08A",
  edge: "#9DAABC",
  grid: "#D7DEE8",
} as const;

// Fixed constants of the drawing shared by the static SVG and the canvas.
export const GATE_SYMBOL_DROP = 54;
export const TRANSFER_HALF_HEIGHT = 17;
export const TRANSFER_WIDTH = 38;
export const STATIC_STROKE = "#111";
export const SANS_FONT = '-apple-system, "PingFang SC", "Microsoft YaHei", sans-serif';
export const MONO_FONT = "ui-monospace, Menlo, Consolas, monospace";
