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
    // A limit only catches a hang: on a loaded 2-core machine a suite that
    // takes a second here can take far longer than the 5 s default.
    testTimeout: 120_000,
    hookTimeout: 120_000,
  },
});
