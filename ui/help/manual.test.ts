// The manual's consistency with the program: the headings that result views
// link to, the reference list, the citations and the shortcut tables.
import treeCanvasSource from "../editor/TreeCanvas.tsx?raw";
import canvasKeysSource from "../editor/useCanvasKeys.ts?raw";
import canvasNavigationSource from "../editor/canvasNavigation.ts?raw";
import canvasMenusSource from "../editor/canvasMenus.tsx?raw";
import helpViewerSource from "./HelpViewer.tsx?raw";
import toolbarSource from "../toolbar/Toolbar.tsx?raw";
import modalFocusSource from "../shell/useModalFocus.ts?raw";
import uiStoreSource from "../shell/uiStore.ts?raw";
import docStateSource from "../document/docState.ts?raw";
import resultsPageSource from "../results/views/ResultsPage.tsx?raw";
import { chatTools } from "../assistant/toolSchemas";
import { NAME_IN_CIRCLE_KEY, NODE_PROB_KEY } from "../shell/uiStore";
import { CITATIONS } from "../results/derivations/derivationModel";
import { formulaCatalogue } from "../results/derivations/formulaCatalogue";
import { shortcutAction, tabShortcut, type KeyLike } from "../shell/appActions";
import { helpChapterText, helpGroups, referenceTable } from "./helpManual";
import { REFERENCE_ROW } from "./references";

const chapters = helpGroups.flatMap((g) => g.chapters);

/** The level-2 and level-3 headings of a chapter, as written. */
function headings(text: string): string[] {
  return text
    .split("\n")
    .map((line) => /^#{2,3} (.+)$/.exec(line)?.[1].trim())
    .filter((h): h is string => h !== undefined);
}

/** A heading gets a usable anchor only when it is plain text. */
const plain = (heading: string) => !/[`*_[\]<>$]/.test(heading);

/** The lines of a chapter outside fenced code blocks. */
function proseLines(text: string): string[] {
  let fence = false;
  return text.split("\n").filter((line) => {
    if (/^\s*```/.test(line)) {
      fence = !fence;
      return false;
    }
    return !fence;
  });
}

const LINKED_HEADINGS: Record<string, string[]> = {
  concepts: ["割集与径集", "概率分析"],
  compute: ["分析视图——各结果分节", "定性分析 vs 定量分析", "重要度含义", "该看哪个指标", "动态树的特殊情况", "失效密度 f(t)"],
};

describe("manual chapters", () => {
  test("every chapter begins with its label as the level-1 heading and has a body", () => {
    for (const { key, label } of chapters) {
      const text = helpChapterText(key);
      expect(text.split("\n")[0], key).toBe("# " + label);
      expect(text.trim().length, key).toBeGreaterThan(label.length + 40);
    }
  });

  test("the headings other views link to exist as plain level-2 or level-3 headings", () => {
    const wanted = new Map<string, Set<string>>();
    const add = (key: string, heading: string) => wanted.set(key, (wanted.get(key) ?? new Set()).add(heading));
    for (const [key, list] of Object.entries(LINKED_HEADINGS)) list.forEach((h) => add(key, h));
    for (const entry of Object.values(formulaCatalogue)) add(entry.section, entry.anchor);
    for (const [key, list] of wanted) {
      const found = headings(helpChapterText(key));
      for (const heading of list) {
        expect(found, key + " · " + heading).toContain(heading);
        expect(plain(heading), heading).toBe(true);
      }
    }
  });

  test("the two legal chapters are marked as texts the publisher supplies", () => {
    for (const key of ["privacy", "terms"]) expect(helpChapterText(key)).toContain("发布方");
  });
});

describe("reference list", () => {
  test("numbers 1 to 18, each with a web link except [13]", () => {
    expect([...referenceTable.keys()].sort((a, b) => a - b)).toEqual(Array.from({ length: 18 }, (_, i) => i + 1));
    for (const [n, ref] of referenceTable) {
      expect(ref.text.length, String(n)).toBeGreaterThan(10);
      if (n === 13) expect(ref.link).toBeNull();
      else expect(ref.link, String(n)).toMatch(/^https:\/\/[^\s()]+\.[^\s]+$/);
    }
    expect(referenceTable.get(1)?.text).toContain("GB/T 7829—1987");
    expect(referenceTable.get(2)?.text).toContain("IEC 61025:2006");
    expect(referenceTable.get(3)?.text).toContain("NUREG-0492");
  });

  test("the reference chapter has its sections in reading order, ending with the quick lookup table", () => {
    const found = headings(helpChapterText("references"));
    expect(found).toEqual(["标准与手册", "静态事故树算法", "重要度", "动态事故树（DFT）", "数值求解方法", "各计算的出处速查"]);
  });

  test("every citation in the chapters and in the derivations names a listed reference", () => {
    const cited = new Set<number>();
    for (const { key } of chapters) {
      for (const line of proseLines(helpChapterText(key))) {
        if (REFERENCE_ROW.test(line)) continue;
        for (const m of line.matchAll(/\[(\d{1,3})\](?!\()/g)) {
          expect(referenceTable.has(Number(m[1])), key + ": " + line).toBe(true);
          cited.add(Number(m[1]));
        }
      }
    }
    for (const text of Object.values(CITATIONS)) {
      for (const m of text.matchAll(/\[(\d+)\]/g)) expect(referenceTable.has(Number(m[1])), text).toBe(true);
    }
    // Every listed reference is cited somewhere outside its own row.
    expect([...cited].sort((a, b) => a - b)).toEqual([...referenceTable.keys()].sort((a, b) => a - b));
  });
});

/**
 * The keys that the canvas and the overlays read from key events, as `e.key` or as the `key`
 * that `keyOf(e)` gives (letters in lower case); menus and dialogs share the Escape of the modal focus rule.
 */
const canvasKeys = new Set(
  [treeCanvasSource, canvasKeysSource, canvasNavigationSource, canvasMenusSource, helpViewerSource, modalFocusSource].flatMap((src) =>
    [...src.matchAll(/\b(?:e\.)?key === "([^"]+)"/g)].map((m) => m[1]),
  ),
);

/** Ctrl+Z and Ctrl+Shift+Z, which the toolbar reads while it is shown. */
function toolbarKeys(e: KeyLike): boolean {
  return /(?:e\.key\.toLowerCase\(\)|keyOf\(e\)) !== "z"/.test(toolbarSource) && e.key === "z";
}

/** The arrow keys as the manual writes them. */
const ARROWS: Record<string, string> = { "↑": "ArrowUp", "↓": "ArrowDown", "←": "ArrowLeft", "→": "ArrowRight" };

/** Whether the program handles a shortcut written as in the manual, e.g. "Ctrl+Shift+Tab", "F", "Esc". */
function handled(shortcut: string): boolean {
  const parts = shortcut.split("+");
  const name = parts[parts.length - 1];
  const mods = new Set(parts.slice(0, -1));
  if (![...mods].every((m) => m === "Ctrl" || m === "Shift")) return false;
  const key = name === "Esc" ? "Escape" : (ARROWS[name] ?? (name.length === 1 ? name.toLowerCase() : name));
  const e: KeyLike = { key, ctrlKey: mods.has("Ctrl"), metaKey: false, altKey: false, shiftKey: mods.has("Shift") };
  if (e.ctrlKey) return shortcutAction(e) !== null || tabShortcut(e) !== null || toolbarKeys(e);
  return !e.shiftKey && (canvasKeys.has(key) || canvasKeys.has(key.toUpperCase()));
}

/** The key cells of every table whose first header cell is "快捷键", with their chapter. */
function shortcutCells(): { key: string; cell: string }[] {
  const cells: { key: string; cell: string }[] = [];
  for (const { key } of chapters) {
    let inTable = false;
    for (const line of proseLines(helpChapterText(key))) {
      if (!line.startsWith("|")) {
        inTable = false;
        continue;
      }
      const first = line.split("|")[1].trim();
      if (first === "快捷键") inTable = true;
      else if (inTable && !/^-+$/.test(first)) cells.push({ key, cell: first });
    }
  }
  return cells;
}

describe("shortcut tables", () => {
  test("the reading of a shortcut cell matches the program's handlers", () => {
    const cases: [string, boolean][] = [
      ["Ctrl+S", true],
      ["Ctrl+Shift+Tab", true],
      ["Ctrl+9", true],
      ["F", true],
      ["Delete", true],
      ["Esc", true],
      ["←", true],
      ["Ctrl+Q", false],
      ["Ctrl+Shift+S", false],
      ["Alt+F", false],
      ["G", false],
    ];
    for (const [shortcut, expected] of cases) expect(handled(shortcut), shortcut).toBe(expected);
  });

  test("every shortcut the manual lists is one the program handles", () => {
    const cells = shortcutCells();
    expect(cells.length).toBeGreaterThan(15);
    expect(new Set(cells.map((c) => c.key))).toEqual(new Set(["usage", "building", "shortcuts"]));
    for (const { key, cell } of cells) {
      const keys = [...cell.matchAll(/`([^`]+)`/g)].map((m) => m[1]);
      expect(keys.length, key + ": " + cell).toBeGreaterThan(0);
      // Nothing but the code spans and their separators.
      expect(cell.replace(/`[^`]+`/g, "").replace(/[\s/…]/g, ""), cell).toBe("");
      for (const k of keys) expect(handled(k), key + ": " + k).toBe(true);
    }
  });

  test("the shortcuts chapter covers every file and tab shortcut of the program", () => {
    const listed = new Set(
      shortcutCells()
        .filter((c) => c.key === "shortcuts")
        .flatMap((c) => [...c.cell.matchAll(/`([^`]+)`/g)].map((m) => m[1])),
    );
    for (const k of [
      "Ctrl+N",
      "Ctrl+O",
      "Ctrl+S",
      "Ctrl+E",
      "Ctrl+T",
      "Ctrl+W",
      "Ctrl+1",
      "Ctrl+9",
      "Ctrl+Tab",
      "Ctrl+Shift+Tab",
      "F",
      "Enter",
      "Tab",
      "Delete",
      "Backspace",
      "Esc",
    ]) {
      expect(listed, k).toContain(k);
    }
  });
});

/** The sentences of every chapter (outside code), with their chapter. */
function sentences(): { key: string; text: string }[] {
  const out: { key: string; text: string }[] = [];
  for (const { key } of chapters) {
    for (const line of proseLines(helpChapterText(key))) {
      for (const text of line.split(/[。；]/)) if (text.trim() !== "") out.push({ key, text });
    }
  }
  return out;
}

describe("statements of the manual that the program must keep true", () => {
  test("only the switches the program keeps are said to survive a restart; 转移符号 belongs to its tab", () => {
    // The two switches the UI store keeps in local storage, and the tab's own display mode.
    expect(uiStoreSource).toContain(NODE_PROB_KEY);
    expect(uiStoreSource).toContain(NAME_IN_CIRCLE_KEY);
    expect(uiStoreSource).not.toContain("displayMode");
    expect(docStateSource).toMatch(/displayMode: DisplayMode/);
    const kept = sentences().filter((s) => /重启后保留|全局/.test(s.text) && /开关|显示偏好/.test(s.text));
    expect(kept.length).toBeGreaterThan(0);
    for (const { key, text } of kept) {
      expect(/[两三四]个开关/.test(text), key + ": " + text).toBe(false);
      expect(text.includes("转移符号"), key + ": " + text).toBe(false);
    }
    const transfer = sentences().filter((s) => s.text.includes("「转移符号」") && /保留|保存|标签页/.test(s.text));
    for (const { key, text } of transfer) expect(text, key).toMatch(/当前标签页|不随程序保存|不保存/);
  });

  test("Monte Carlo is never said to skip the cut sequences or path sets the results list", () => {
    expect(resultsPageSource).toMatch(/case "cutseq":[\s\S]*?CutSequenceTable[\s\S]*?最小径集/);
    const said = sentences().filter((s) => s.text.includes("蒙特卡洛") && /不计算|不提供|不给出/.test(s.text));
    expect(said.length).toBeGreaterThan(0);
    for (const { key, text } of said) {
      const negated = text.slice(text.search(/不计算|不提供|不给出/));
      const clause = negated.split(/[，,]/)[0];
      expect(/割序|径集/.test(clause), key + ": " + text).toBe(false);
      expect(/割集(?!概率)/.test(clause), key + ": " + text).toBe(false);
    }
  });

  test("the node menu's AI entries are not said to propose candidates while the chat has no proposal tool", () => {
    expect(chatTools.some((t) => t.function.name === "propose_children")).toBe(false);
    const menu = sentences().filter((s) => /AI 展开一层|AI 补全整棵子树|展开一层」/.test(s.text));
    expect(menu.length).toBeGreaterThan(0);
    for (const { key, text } of menu) expect(/提出候选|候选子节点/.test(text), key + ": " + text).toBe(false);
    // The long press, which does propose, is described.
    expect(helpChapterText("ai")).toMatch(/长按[\s\S]*?0\.7 秒[\s\S]*?候选/);
  });

  test("the key store is named for this platform, never as another system's", () => {
    for (const { key, text } of sentences()) {
      if (!/密钥存储|钥匙串|凭据管理器/.test(text)) continue;
      expect(/macOS 钥匙串|Windows 凭据管理器/.test(text), key + ": " + text).toBe(false);
    }
    expect(helpChapterText("ai")).toContain("Secret Service");
  });
});
