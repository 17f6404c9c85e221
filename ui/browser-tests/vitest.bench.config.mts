import { defineConfig } from "vitest/config";

// Frame timing of the canvas in Debian's chromium (`npm run bench:canvas`):
// figures only, never part of the test run.
export default defineConfig({
  root: new URL("..", import.meta.url).pathname,
  test: {
    globals: true,
    environment: "node",
    include: ["browser-tests/**/*.frames.mts"],
    testTimeout: 600_000,
    hookTimeout: 180_000,
    fileParallelism: false,
  },
});
