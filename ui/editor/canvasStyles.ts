// The saved tick of a number field; the other canvas classes live in the
// page's stylesheet (kolve.css).
export const CANVAS_CSS = `
@keyframes kolve-saved-tick { 0% { opacity: 0; } 32% { opacity: 1; } 68% { opacity: 1; } 100% { opacity: 0; } }
`;
