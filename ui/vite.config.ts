import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// The build output in dist/ is embedded into the native program, which serves
// it from its own URI scheme; relative asset paths keep it location-agnostic.
export default defineConfig({
  plugins: [react()],
  base: "./",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
  },
  test: {
    globals: true,
    environment: "node",
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**", "dist/**"],
    // Time limits catch hangs, not slowness: a busy two-core machine may take
    // seconds for a first jsdom render.
    testTimeout: 60000,
    hookTimeout: 60000,
  },
});
