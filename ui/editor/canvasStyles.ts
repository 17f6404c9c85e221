// The saved tick of a number field, and the shadows of a moving canvas: none,
// or one filter on each layer's nodes and gate symbols in place of one per
// node (the same soft shadow, now also under the labels, while the view moves);
// the other canvas classes live in the page's stylesheet (kolve.css).
export const CANVAS_CSS = `
svg[data-moving] g[filter="url(#nodeShadow)"] { filter: none; }
svg[data-moving="shared"] g[data-shadows] { filter: url(#nodeShadow); }
@keyframes kolve-saved-tick { 0% { opacity: 0; } 32% { opacity: 1; } 68% { opacity: 1; } 100% { opacity: 0; } }
`;
