// A card's drop shadow drawn once into an image and laid around the card as a
// nine-slice border image, in place of a box-shadow. The web view's software
// painter blurs a box-shadow anew every time the card's region is repainted
// (10-20 ms for a dialog's wide shadow, at every opening); an image is only
// copied. The image is what the box-shadow draws: the blurred rounded box, with
// the box itself cut out, so the card's own background shows through it. Border
// images are drawn outside the card's overflow clip and take no room.
import type { CSSProperties } from "react";

export interface CardShadow {
  /** Vertical offset, px. */
  y: number;
  /** Blur radius, px (as in box-shadow). */
  blur: number;
  color: string;
  /** The card's corner radius, px. */
  radius: number;
}

const made = new Map<string, CSSProperties | null>();

/** The border-image style drawing `s` around a card, or null where no canvas draws (box-shadow then). */
export function cardShadowStyle(s: CardShadow): CSSProperties | null {
  const key = `${s.y}/${s.blur}/${s.color}/${s.radius}`;
  if (made.has(key)) return made.get(key)!;
  const style = make(s);
  made.set(key, style);
  return style;
}

function make({ y, blur, color, radius }: CardShadow): CSSProperties | null {
  if (typeof document === "undefined" || typeof navigator === "undefined" || /jsdom/i.test(navigator.userAgent)) return null;
  // how far the shadow reaches past the card on each side, and the inner part
  // of a slice past which an edge is the same all along
  const top = Math.max(0, blur - y);
  const bottom = blur + y;
  const side = blur;
  const inner = radius + blur + Math.abs(y);
  const scale = Math.min(2, Math.max(1, Math.ceil(window.devicePixelRatio || 1)));
  // the card in the image: just wide and tall enough for four uniform-edged corners
  const cardW = 2 * inner + 2;
  const cardH = 2 * inner + 2;
  const w = side + cardW + side;
  const h = top + cardH + bottom;
  const canvas = document.createElement("canvas");
  canvas.width = w * scale;
  canvas.height = h * scale;
  let ctx: CanvasRenderingContext2D | null = null;
  try {
    ctx = canvas.getContext("2d");
  } catch {
    ctx = null;
  }
  if (!ctx) return null;
  ctx.scale(scale, scale);
  const box = (c: CanvasRenderingContext2D, dx: number) => {
    c.beginPath();
    c.roundRect(side + dx, top, cardW, cardH, radius);
    c.fill();
  };
  // the box drawn far to the left, its shadow thrown back over the card's place
  const away = w + blur * 2;
  ctx.save();
  ctx.shadowColor = color;
  ctx.shadowBlur = blur;
  ctx.shadowOffsetX = away * scale;
  ctx.shadowOffsetY = y * scale;
  ctx.fillStyle = "#000";
  box(ctx, -away);
  ctx.restore();
  // box-shadow draws nothing under the card
  ctx.globalCompositeOperation = "destination-out";
  ctx.fillStyle = "#000";
  box(ctx, 0);
  let url: string;
  try {
    url = canvas.toDataURL("image/png");
  } catch {
    return null;
  }
  const sliceT = top + inner;
  const sliceB = bottom + inner;
  const sliceS = side + inner;
  return {
    boxShadow: "none",
    borderImageSource: `url(${url})`,
    borderImageSlice: `${sliceT * scale} ${sliceS * scale} ${sliceB * scale} ${sliceS * scale}`,
    borderImageWidth: `${sliceT}px ${sliceS}px ${sliceB}px ${sliceS}px`,
    borderImageOutset: `${top}px ${side}px ${bottom}px ${side}px`,
    borderImageRepeat: "stretch",
  };
}
