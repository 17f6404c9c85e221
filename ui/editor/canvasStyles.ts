// Classes and animations of the canvas and its controls, mounted once by the
// canvas and the property panel.
export const CANVAS_CSS = `
@keyframes kolve-enter { from { opacity: 0; transform: scale(0.72); } to { opacity: var(--enter-opacity, 1); transform: scale(1); } }
@keyframes kolve-enter-fade { from { opacity: 0; } to { opacity: 1; } }
@keyframes kolve-node-flash { 0% { transform: scale(1); } 35% { transform: scale(1.04); } 100% { transform: scale(1); } }
@keyframes kolve-node-glow { 0% { opacity: 0; transform: scale(0.94); } 35% { opacity: 0.5; transform: scale(1.06); } 100% { opacity: 0; transform: scale(0.94); } }
@keyframes kolve-tag-out { from { opacity: 1; transform: translateY(0); } to { opacity: 0; transform: translateY(-0.35em); } }
@keyframes kolve-tag-in { from { opacity: 0; transform: translateY(0.35em); } to { opacity: 1; transform: translateY(0); } }
@keyframes kolve-saved-tick { 0% { opacity: 0; } 32% { opacity: 1; } 68% { opacity: 1; } 100% { opacity: 0; } }
.kolve-enter { animation: kolve-enter 0.34s cubic-bezier(.2, .85, .3, 1) both; transform-box: fill-box; transform-origin: center; }
.kolve-enter-fade { animation: kolve-enter-fade 0.34s ease-out both; }
@media (prefers-reduced-motion: reduce) { .kolve-enter, .kolve-enter-fade { animation: none; } }
.kolve-node-flash { animation: kolve-node-flash 1.5s ease-out; transform-box: fill-box; transform-origin: center; }
.kolve-node-glow { animation: kolve-node-glow 1.5s ease-out both; transform-box: fill-box; transform-origin: center; pointer-events: none; }
.kolve-tag-out { animation: kolve-tag-out 0.4s ease both; }
.kolve-tag-in { animation: kolve-tag-in 0.45s ease 0.1s both; }
.kolve-id-num { border: none; border-bottom: 1px solid transparent; background: transparent; padding: 0 1px; outline: none; font: inherit; }
.kolve-id-num:hover { border-bottom: 1px dashed #C2338B; }
.kolve-id-num:focus { border-bottom: 1px solid #C2338B; background: #FBEDF5; }
.kolve-id-num.err { color: #D97E0F; border-bottom-color: #D97E0F; background: #FBF3E6; }
.kolve-num-plain::-webkit-outer-spin-button, .kolve-num-plain::-webkit-inner-spin-button { -webkit-appearance: none; margin: 0; }
.kolve-num-plain { -moz-appearance: textfield; appearance: textfield; }
`;
