import { defineConfig } from "vitest/config";

// The real-browser suite: Debian's chromium driven by playwright-core. Kept
// apart from `npm test`, which stays fast and needs no browser.
export default defineConfig({
  root: new URL("..", import.meta.url).pathname,
  test: {
    globals: true,
    environment: "node",
    include: ["browser-tests/**/*.spec.mts"],
    testTimeout: 120_000,
    hookTimeout: 180_000,
    fileParallelism: false,
  },
});
