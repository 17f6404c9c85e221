// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { plainNumbers, sectionToTsv } from "./sectionToTsv";
import { setRowsToTsv } from "./setRows";

function section(html: string): Element {
  const el = document.createElement("section");
  el.innerHTML = html;
  return el;
}

describe("sectionToTsv", () => {
  it("joins cells by tabs, rows by line feeds and tables by an empty line, preferring raw values", () => {
    const el = section(`
      <h3>最小割集</h3>
      <table>
        <tr><th>#</th><th>最小割集</th><th>发生概率</th></tr>
        <tr><td>1</td><td><span>X<sub>1</sub></span> · <span>X<sub>2</sub></span></td>
            <td><span data-raw="0.000123456789012">1.23456789012×10⁻⁴</span></td></tr>
        <tr><td>2</td><td>  X3
             X4 </td><td data-raw="0.5">5×10⁻¹</td></tr>
      </table>
      <p>按发生概率降序</p>
      <table><tr><th>阶</th></tr><tr><td>2</td></tr></table>`);
    expect(sectionToTsv(el)).toBe("#\t最小割集\t发生概率\n1\tX1 · X2\t0.000123456789012\n2\tX3 X4\t0.5\n\n阶\n2");
  });

  it("gives the trimmed text of a section without tables", () => {
    expect(sectionToTsv(section("  <div> 静态树无 CTMC 状态过程 </div>\n"))).toBe("静态树无 CTMC 状态过程");
  });

  it("gives a spreadsheet clean headers, readable numbers and the id and label in columns of their own", () => {
    const el = section(`
      <table>
        <tr><th data-tsv="编号	名称">节点</th><th>结构重要度 <button>?</button><span data-tsv-skip="">▼</span></th><th>失效概率 ▲</th></tr>
        <tr><td data-tsv="M2	点火源出现"><span>M<sub>2</sub></span> 点火源出现</td><td>0.375</td><td>6.88×10⁻²</td></tr>
        <tr aria-hidden="true"><td colspan="3"></td></tr>
      </table>`);
    expect(sectionToTsv(el)).toBe("编号\t名称\t结构重要度\t失效概率\nM2\t点火源出现\t0.375\t6.88e-2");
  });

  it.each([
    ["6.88×10⁻²", "6.88e-2"],
    ["1.23456789012×10⁻⁴", "1.23456789012e-4"],
    ["2×10⁰", "2e0"],
    ["≈ 2.5×10⁻¹ ± 2×10⁻²", "≈ 2.5e-1 ± 2e-2"],
    ["λ=1.0×10⁻³", "λ=1.0e-3"],
    ["X1 · X2", "X1 · X2"],
  ])("a shown number %s copies as %s", (shown, copied) => {
    expect(plainNumbers(shown)).toBe(copied);
  });

  it("copies every set of the dialog with probabilities in the tables' 12-digit form", () => {
    const tsv = setRowsToTsv(
      [
        { set: ["X2", "X10", "X1"], probability: 0.1 + 0.2 },
        { set: ["X3"], probability: 1 / 3 },
      ],
      true,
    );
    expect(tsv).toBe("#\t割集\t阶\t概率\n1\tX1,X2,X10\t3\t0.3\n2\tX3\t1\t0.333333333333");
  });
});
