// Emoji drawn as icons show as empty boxes where no emoji font is installed
// (a plain Linux desktop): the views take their icons from the icon library.
import { readdirSync, readFileSync, statSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const EMOJI = /[\u{1F300}-\u{1FAFF}\u{2699}]/u;

function views(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const full = path.join(dir, name);
    if (name === "node_modules" || name === "dist" || name.startsWith(".")) return [];
    if (statSync(full).isDirectory()) return views(full);
    return name.endsWith(".tsx") && !name.includes(".test.") ? [full] : [];
  });
}

test("no view draws an emoji as an icon", () => {
  const found = views(root).flatMap((file) =>
    readFileSync(file, "utf8")
      .split("\n")
      .map((line, i) => [path.relative(root, file) + ":" + (i + 1), line] as const)
      .filter(([, line]) => EMOJI.test(line) && !line.trim().startsWith("//"))
      .map(([where]) => where),
  );
  expect(found).toEqual([]);
});
