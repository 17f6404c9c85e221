import { readFileSync } from "node:fs";

const css = readFileSync(new URL("./kolve.css", import.meta.url), "utf8");

test("the stylesheet defines every shared kolve- class", () => {
  const classes = [
    "kolve-spin",
    "kolve-enter",
    "kolve-enter-fade",
    "kolve-card-in",
    "kolve-ghost-btn",
    "kolve-breathe",
    "kolve-ai-btn",
    "kolve-home-link",
    "kolve-home-recent",
    "kolve-home-tpl",
    "kolve-num-plain",
    "kolve-id-num",
    "kolve-node-flash",
    "kolve-node-glow",
    "kolve-tag-out",
    "kolve-tag-in",
    "kolve-shimmer",
    "kolve-charge-ring",
    "kolve-charge-in",
    "kolve-comet-static",
    "kolve-ghost-chip",
  ];
  const missing = classes.filter((c) => !new RegExp(`\\.${c}[\\s{:.,]`).test(css));
  expect(missing).toEqual([]);
});

test("reduced motion stills the entry animations and swaps the comets", () => {
  const block = css.slice(css.indexOf("@media (prefers-reduced-motion: reduce)"));
  for (const part of [".kolve-enter", ".kolve-enter-fade", ".kolve-charge-in", ".kolve-charge-ring", ".kolve-comet", ".kolve-comet-static"]) {
    expect(block).toContain(part);
  }
  expect(block).toContain("1ms");
});

test("the card's entry moves it only vertically: its frame alone centres it", () => {
  const keyframes = css.slice(css.indexOf("@keyframes kolve-card-in"), css.indexOf(".kolve-card-in {"));
  expect(keyframes).toContain("translateY");
  expect(keyframes).not.toMatch(/translateX|translate\(/);
});

test("the page's stylesheet stills the shadows of a moving canvas and holds the saved tick's keyframes", () => {
  // no view mounts a style sheet of its own: a sheet put in the page restyles all of it
  for (const rule of ["svg[data-moving] g[data-node-shadow]", 'svg[data-moving="shared"] g[data-shadows]', "@keyframes kolve-saved-tick"]) {
    expect(css).toContain(rule);
  }
});
