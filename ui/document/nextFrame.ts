// Work done in slices lets the page draw between them: this resolves in a
// task of its own after the next animation frame. A page that draws no frames
// (hidden, or with no frames at all) goes on after `fallbackMs`.
export function nextFrame(fallbackMs = 100): Promise<void> {
  return new Promise((resolve) => {
    let done = false;
    const go = () => {
      if (done) return;
      done = true;
      setTimeout(resolve, 0);
    };
    const fallback = setTimeout(go, fallbackMs);
    if (typeof requestAnimationFrame === "function")
      requestAnimationFrame(() => {
        clearTimeout(fallback);
        go();
      });
  });
}
