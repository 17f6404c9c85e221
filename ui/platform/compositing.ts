// Whether the web view composites the page's layers: there a layer moved or
// scaled by a CSS transform is copied from what was painted before, where a
// web view that paints without compositing paints all of it again.

/** True in Chromium-based web views, and where the native host said it composites. */
export function compositesLayers(): boolean {
  if (typeof navigator !== "undefined" && /Chrome\//.test(navigator.userAgent)) return true;
  return (globalThis as { __kolveCompositing?: unknown }).__kolveCompositing === true;
}
