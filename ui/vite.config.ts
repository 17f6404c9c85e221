import fs from "node:fs";
import { defineConfig, type Plugin } from "vitest/config";
import react from "@vitejs/plugin-react";

// `vite build --mode profile`: React's profiling build with names kept and a
// recorder of each commit's render times (bench/renderProfileHook.js), for
// bench/results/results-frames.mjs --profile. Never the program's own build.
function renderProfileHook(): Plugin {
  return {
    name: "kolve-render-profile",
    transformIndexHtml: () => [
      { tag: "script", children: fs.readFileSync(new URL("./bench/renderProfileHook.js", import.meta.url), "utf8"), injectTo: "head-prepend" },
    ],
  };
}

// The build output in dist/ is embedded into the native program, which serves
// it from its own URI scheme; relative asset paths keep it location-agnostic.
export default defineConfig(({ mode }) => ({
  plugins: mode === "profile" ? [react(), renderProfileHook()] : [react()],
  base: "./",
  resolve: mode === "profile" ? { alias: { "react-dom/client": "react-dom/profiling" } } : undefined,
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    minify: mode !== "profile",
  },
  test: {
    globals: true,
    environment: "node",
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**", "dist/**"],
    // A limit only catches a hang: on a loaded 2-core machine a suite that
    // takes a second here can take far longer than the 5 s default.
    testTimeout: 120_000,
    hookTimeout: 120_000,
  },
}));
