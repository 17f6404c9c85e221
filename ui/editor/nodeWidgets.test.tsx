// @vitest-environment jsdom
import { act, type ReactElement, useState } from "react";
import { createRoot, type Root } from "react-dom/client";
import { basic, gate, leaf, project, top } from "../document/testing/projectBuilder";
import { LinkPicker } from "./canvasDialogs";
import { DeleteConfirmDialog, GatePicker, NumberInput, SegmentedControl, VoteKEditor, commonValue } from "./nodeWidgets";
import { NodeIdEditorView } from "./NodeIdEditor";
import { effectiveProb } from "../document/nodeFacts";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLDivElement;

beforeEach(() => {
  host = document.createElement("div");
  document.body.appendChild(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

function render(el: ReactElement): void {
  act(() => root.render(el));
}

/** Types into a controlled input the way the browser does. */
function type(input: HTMLInputElement, text: string): void {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  act(() => {
    setter.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

function press(el: Element, key: string): void {
  act(() => {
    el.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true }));
  });
}

function byLabel(label: string): HTMLInputElement {
  return host.querySelector(`[aria-label="${label}"]`) as HTMLInputElement;
}

function button(text: string): HTMLButtonElement {
  const b = [...document.querySelectorAll("button")].find((x) => x.textContent === text);
  if (!b) throw new Error("no button " + text);
  return b as HTMLButtonElement;
}

describe("effectiveProb and commonValue", () => {
  it("turns a rate into 1 − e^(−λT) and needs both values", () => {
    expect(effectiveProb("rate", 0.5, 0.001, 1000)).toBeCloseTo(1 - Math.exp(-1), 12);
    expect(effectiveProb("rate", 0.5, 0.001, undefined)).toBeNull();
    expect(effectiveProb("rate", 0.5, undefined, 1000)).toBeNull();
    expect(effectiveProb("fixed", 0.25, 0.001, 1000)).toBe(0.25);
    expect(effectiveProb(undefined, null, 0.001, 1000)).toBeNull();
  });
  it("is mixed for differing values and null for none", () => {
    expect(commonValue(["basic", "basic", "undeveloped"], (k) => k)).toBe("mixed");
    expect(commonValue(["basic", "basic"], (k) => k)).toBe("basic");
    expect(commonValue([], (k) => k)).toBeNull();
  });
});

describe("NumberInput", () => {
  function Bound({ min, log }: { min?: number; log: (number | undefined)[] }): ReactElement {
    const [v, setV] = useState<number | undefined>(0.5);
    return (
      <>
        <NumberInput
          aria-label="值"
          value={v}
          min={min}
          onChange={(n) => {
            log.push(n);
            setV(n);
          }}
        />
        <button type="button" onClick={() => setV(0.25)}>
          outside
        </button>
      </>
    );
  }

  it("passes each parsed text, no value for empty, unreadable or below min, and keeps what was typed", () => {
    const log: (number | undefined)[] = [];
    render(<Bound min={0} log={log} />);
    const input = byLabel("值");
    expect(input.value).toBe("0.5");
    type(input, "0.50");
    expect(input.value).toBe("0.50");
    type(input, "");
    type(input, "abc");
    type(input, "-1");
    type(input, " 2e-3 ");
    expect(log).toEqual([0.5, undefined, undefined, undefined, 0.002]);
    expect(input.value).toBe(" 2e-3 ");
  });

  it("takes a new value from outside when it differs from the text's number", () => {
    render(<Bound log={[]} />);
    act(() => button("outside").click());
    expect(byLabel("值").value).toBe("0.25");
  });
});

describe("NodeIdEditor", () => {
  const p = project([top("T", "or", ["X3", "X5"]), basic("X3", { label: "泵" }), basic("X5", { label: "阀" }), leaf("conditional", "COND")]);
  const calls: string[] = [];
  const actions = {
    renameNodeId: (a: string, b: string) => calls.push(`rename ${a} ${b}`),
    swapNodeId: (a: string, b: string) => calls.push(`swap ${a} ${b}`),
  };
  beforeEach(() => {
    calls.length = 0;
  });

  it("shows the top and an id without digits as plain text", () => {
    render(<NodeIdEditorView project={p} nodeId="T" actions={actions} />);
    expect(host.querySelector("input")).toBeNull();
    render(<NodeIdEditorView project={p} nodeId="COND" actions={actions} />);
    expect(host.querySelector("input")).toBeNull();
  });

  it("renames to a free number, keeping digits only, and does nothing for the same digits", () => {
    render(<NodeIdEditorView project={p} nodeId="X3" variant="panel" actions={actions} />);
    const input = byLabel("编号数字");
    type(input, "3");
    press(input, "Enter");
    act(() => input.dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
    expect(calls).toEqual([]);
    type(input, "7a");
    expect(input.value).toBe("7");
    act(() => input.dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
    expect(calls).toEqual(["rename X3 X7"]);
  });

  it.each(["5", "005"])("offers to swap with the node that holds the number %s", (typed) => {
    render(<NodeIdEditorView project={p} nodeId="X3" variant="panel" actions={actions} />);
    const input = byLabel("编号数字");
    type(input, typed);
    act(() => input.dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
    const box = host.querySelector('[aria-label="编号冲突"]')!;
    expect(box.textContent).toContain("编号 X5 已被占用");
    expect(box.textContent).toContain("X3 〔泵〕 ⇄ X5 〔阀〕");
    act(() => button("交换编号").click());
    expect(calls).toEqual(["swap X3 X5"]);
  });

  it("keeps the focus after Enter on a taken number, and Escape in the box closes it", () => {
    render(<NodeIdEditorView project={p} nodeId="X3" variant="panel" actions={actions} />);
    const input = byLabel("编号数字");
    act(() => input.focus());
    type(input, "5");
    press(input, "Enter");
    expect([document.activeElement, !!host.querySelector('[aria-label="编号冲突"]')]).toEqual([input, true]);
    act(() => button("交换编号").focus());
    press(button("交换编号"), "Escape");
    expect([document.activeElement, host.querySelector('[aria-label="编号冲突"]'), input.value, calls]).toEqual([input, null, "3", []]);
  });

  it("explains zero and an empty number, and Escape reverts", () => {
    render(<NodeIdEditorView project={p} nodeId="X3" variant="panel" actions={actions} />);
    const input = byLabel("编号数字");
    type(input, "0");
    act(() => input.dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
    expect(input.title).toBe("编号数字须 ≥ 1");
    expect(input.className).toContain("err");
    expect(host.textContent).toContain("编号数字须 ≥ 1");
    type(input, "");
    act(() => input.dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
    expect(input.title).toBe("编号须为字母前缀 + 数字（如 X1）");
    press(input, "Escape");
    expect(input.value).toBe("3");
    expect(input.title).toBe("");
    expect(calls).toEqual([]);
  });
});

describe("VoteKEditor", () => {
  /** The editor with its k held as the property panel holds it: each change comes back as the new k. */
  function VoteHost({ start, n, got }: { start: number; n: number; got: number[] }): ReactElement {
    const [k, setK] = useState(start);
    return (
      <VoteKEditor
        k={k}
        n={n}
        onChange={(v) => {
          got.push(v);
          setK(v);
        }}
      />
    );
  }

  it("clamps to 1..n and ignores ▲ at n", () => {
    const got: number[] = [];
    render(<VoteHost start={3} n={3} got={got} />);
    expect(byLabel("表决数加一").disabled).toBe(true);
    type(byLabel("表决数 k"), "7");
    expect(byLabel("表决数 k").value).toBe("3");
    act(() => byLabel("表决数减一").click());
    expect(got).toEqual([2]);
  });

  it("edits as typed: Backspace then a digit reads that digit, an emptied field stays empty until it is left", () => {
    const got: number[] = [];
    render(<VoteHost start={1} n={3} got={got} />);
    const field = byLabel("表决数 k");
    type(field, "");
    expect([field.value, got]).toEqual(["", []]);
    type(field, "2");
    expect([field.value, got]).toEqual(["2", [2]]);
    type(field, "");
    act(() => field.dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
    expect([field.value, got]).toEqual(["2", [2]]);
  });

  it("keeps a k above the inputs and says the analysis needs more of them", () => {
    render(<VoteKEditor k={2} n={0} onChange={() => {}} />);
    expect(byLabel("表决数 k").value).toBe("2");
    expect(host.querySelector('[role="note"]')?.textContent).toBe("输入不足 2 个，补齐输入前计算会报错");
    render(<VoteKEditor k={2} n={3} onChange={() => {}} />);
    expect(host.querySelector('[role="note"]')).toBeNull();
  });
});

describe("SegmentedControl and GatePicker", () => {
  it("marks the current option, none for a mixed value", () => {
    const opts = [
      { v: "a", t: "甲" },
      { v: "b", t: "乙" },
    ];
    render(<SegmentedControl value="b" options={opts} onChange={() => {}} />);
    expect([...host.querySelectorAll("button")].map((b) => b.getAttribute("aria-pressed"))).toEqual(["false", "true"]);
    render(<SegmentedControl value="mixed" options={opts} onChange={() => {}} />);
    expect([...host.querySelectorAll("button")].map((b) => b.getAttribute("aria-pressed"))).toEqual(["false", "false"]);
  });

  it("lists static and dynamic gates without FDEP and refuses INHIBIT when disabled", () => {
    const picked: string[] = [];
    render(<GatePicker value="or" inhibitDisabled onPick={(t) => picked.push(t)} />);
    act(() => byLabel("下级逻辑门").click());
    const list = host.querySelector('[aria-label="选择逻辑门"]')!;
    expect(list.textContent).toContain("静态门");
    expect(list.textContent).toContain("动态门（高级）");
    expect(list.textContent).not.toContain("FDEP");
    expect(list.textContent).toContain("需单输入");
    const rows = [...list.querySelectorAll('[role="option"]')] as HTMLButtonElement[];
    act(() => rows[3].click());
    expect(picked).toEqual([]);
    act(() => rows[0].click());
    expect(picked).toEqual(["and"]);
    expect(host.querySelector('[aria-label="选择逻辑门"]')).toBeNull();
  });
});

describe("DeleteConfirmDialog", () => {
  it("offers keeping the children only when asked to, and cancels on a click outside", () => {
    const log: string[] = [];
    render(<DeleteConfirmDialog title="删除 M1 ?" onDeleteSubtree={() => log.push("all")} onCancel={() => log.push("cancel")} confirmLabel="删除" />);
    expect(button("删除").textContent).toBe("删除");
    expect(host.textContent).not.toContain("只删本节点");
    render(
      <DeleteConfirmDialog
        title="删除 M1 ?"
        onDeleteSubtree={() => log.push("all")}
        onKeepChildren={() => log.push("keep")}
        onCancel={() => log.push("cancel")}
      />,
    );
    act(() => button("只删本节点，子节点上挂父级").click());
    const layer = host.firstElementChild!;
    act(() => layer.dispatchEvent(new MouseEvent("pointerdown", { bubbles: true })));
    expect(log).toEqual(["keep", "cancel"]);
  });
});

describe("LinkPicker", () => {
  it("offers every node with the reasons of the refused ones and filters by id or label", () => {
    const p = project([top("T", "or", ["M1"]), gate("M1", "and", ["X1"]), basic("X1", { label: "泵" }), basic("X2", { label: "阀门" })]);
    const picked: string[] = [];
    render(<LinkPicker project={p} parentId="M1" onPick={(id) => picked.push(id)} onClose={() => {}} />);
    const rows = () => [...host.querySelectorAll('[role="option"]')] as HTMLElement[];
    const text = rows().map((r) => r.textContent);
    expect(text[0]).toContain("会成环");
    expect(text[1]).toContain("自身");
    expect(text[2]).toContain("已是子节点");
    act(() => rows()[1].click());
    act(() => rows()[3].click());
    expect(picked).toEqual(["X2"]);
    type(host.querySelector("input")!, " 阀 ");
    expect(rows().map((r) => r.dataset.id)).toEqual(["X2"]);
    type(host.querySelector("input")!, "zzz");
    expect(host.textContent).toContain("无匹配节点");
  });

  it("takes the focus in its search field, moves over the pickable rows with Up and Down and picks with Enter", () => {
    const p = project([top("T", "or", ["M1"]), gate("M1", "and", ["X1"]), basic("X1"), basic("X2"), basic("X3"), basic("X4")]);
    const picked: string[] = [];
    render(<LinkPicker project={p} parentId="M1" onPick={(id) => picked.push(id)} onClose={() => picked.push("closed")} />);
    const search = host.querySelector("input")!;
    expect(document.activeElement).toBe(search);
    const marked = () => host.querySelector('[role="option"][aria-selected="true"]')?.getAttribute("data-id");
    // T would make a cycle, M1 is the gate itself and X1 already its child: X2 comes first.
    const steps: [string, string | undefined][] = [
      ["ArrowDown", "X3"],
      ["ArrowDown", "X4"],
      ["ArrowDown", "X4"],
      ["ArrowUp", "X3"],
    ];
    expect(marked()).toBe("X2");
    for (const [key, want] of steps) {
      press(search, key);
      expect([key, marked()]).toEqual([key, want]);
    }
    press(search, "Enter");
    act(() => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
    expect(picked).toEqual(["X3", "closed"]);
  });
});
