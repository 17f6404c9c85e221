// @vitest-environment jsdom
// Every chapter renders as written: formulas typeset without errors, tables
// become tables, citation marks become citation links.
import { cleanup, render } from "../shell/testing/render";
import { HelpMarkdown } from "./HelpMarkdown";
import { helpChapterKeys, helpChapterText } from "./helpManual";

afterEach(() => cleanup());

/** The number of GitHub table delimiter rows outside code blocks. */
const tableCount = (text: string) => text.split("\n").filter((line) => /^\|(\s*:?-+:?\s*\|)+\s*$/.test(line)).length;

describe("manual chapters render", { timeout: 60000 }, () => {
  test("formulas, tables and citations of every chapter", () => {
    for (const key of helpChapterKeys) {
      const text = helpChapterText(key);
      const { container } = render(<HelpMarkdown text={text} />);
      const where = key + ": ";
      expect(container.querySelectorAll(".katex-error").length, where + "formula errors").toBe(0);
      const formulas = (text.match(/\$\$/g)?.length ?? 0) / 2;
      expect(container.querySelectorAll(".katex-display").length, where + "display formulas").toBe(formulas);
      // No dollar sign survives outside the typeset formulas and code.
      const loose = [...container.querySelectorAll("p, td, li, blockquote")].map((el) => {
        const copy = el.cloneNode(true) as Element;
        copy.querySelectorAll(".katex, code").forEach((k) => k.remove());
        return copy.textContent ?? "";
      });
      expect(
        loose.filter((t) => t.includes("$")),
        where + "untypeset dollars",
      ).toEqual([]);
      expect(container.querySelectorAll("table").length, where + "tables").toBe(tableCount(text));
      expect(container.querySelector("h1")?.textContent, where + "title").toBe(text.split("\n")[0].slice(2));
      cleanup();
    }
  });

  test("citation marks in the prose become citation links; reference rows stay plain", () => {
    const { container } = render(<HelpMarkdown text={helpChapterText("concepts")} />);
    const marks = [...container.querySelectorAll(".kolve-cite")].map((el) => el.textContent);
    expect(marks).toEqual(expect.arrayContaining(["[1]", "[4]", "[13]", "[16]"]));
    cleanup();
    const refs = render(<HelpMarkdown text={helpChapterText("references")} />).container;
    const rowMarks = [...refs.querySelectorAll("tr")].filter((tr) => tr.querySelector("td")?.querySelector(".kolve-cite"));
    expect(rowMarks).toEqual([]);
    expect(refs.querySelectorAll(".kolve-cite").length).toBeGreaterThan(18);
  });
});
