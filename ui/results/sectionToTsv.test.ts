// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { sectionToTsv } from "./sectionToTsv";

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
    expect(sectionToTsv(el)).toBe(
      "#\t最小割集\t发生概率\n1\tX1 · X2\t0.000123456789012\n2\tX3 X4\t0.5\n\n阶\n2",
    );
  });

  it("gives the trimmed text of a section without tables", () => {
    expect(sectionToTsv(section("  <div> 静态树无 CTMC 状态过程 </div>\n"))).toBe("静态树无 CTMC 状态过程");
  });
});
