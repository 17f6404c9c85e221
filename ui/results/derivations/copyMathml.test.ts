// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { copyMathml, firstMathElement } from "./copyMathml";

type Written = { kind: "item"; html: string; plain: string } | { kind: "text"; text: string };

function installClipboard(options: { items: boolean; itemsFail?: boolean }): Written[] {
  const written: Written[] = [];
  class FakeItem {
    constructor(public parts: Record<string, Blob>) {}
  }
  (globalThis as Record<string, unknown>).ClipboardItem = options.items ? FakeItem : undefined;
  Object.defineProperty(navigator, "clipboard", {
    configurable: true,
    value: {
      writeText: async (text: string) => void written.push({ kind: "text", text }),
      write: async (items: FakeItem[]) => {
        if (options.itemsFail) throw new Error("not allowed");
        const parts = items[0].parts;
        written.push({ kind: "item", html: await parts["text/html"].text(), plain: await parts["text/plain"].text() });
      },
    },
  });
  return written;
}

afterEach(() => {
  delete (globalThis as Record<string, unknown>).ClipboardItem;
});

describe("copyMathml", () => {
  it("keeps the first complete math element", () => {
    expect(firstMathElement('<span class="katex"><math xmlns="m"><mi>x</mi></math><math><mi>y</mi></math></span>')).toBe('<math xmlns="m"><mi>x</mi></math>');
    expect(firstMathElement("<span>no math</span>")).toBe("");
  });

  it("writes an HTML document with the math element and the element as plain text", async () => {
    const written = installClipboard({ items: true });
    await copyMathml("F(T) = 2\\times10^{-2}");
    expect(written).toHaveLength(1);
    const item = written[0] as Extract<Written, { kind: "item" }>;
    expect(item.plain.startsWith("<math")).toBe(true);
    expect(item.plain.endsWith("</math>")).toBe(true);
    expect(item.plain).toContain("<mn>2</mn>");
    expect(item.html).toBe('<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>' + item.plain + "</body></html>");
  });

  it("falls back to plain text when typed items fail or are missing, and never throws on bad TeX", async () => {
    const failing = installClipboard({ items: true, itemsFail: true });
    await copyMathml("x^2");
    expect(failing).toEqual([{ kind: "text", text: expect.stringMatching(/^<math[\s\S]*<\/math>$/) }]);
    const plain = installClipboard({ items: false });
    await copyMathml("\\frac{");
    expect(plain).toHaveLength(1);
    expect(plain[0].kind).toBe("text");
  });
});
