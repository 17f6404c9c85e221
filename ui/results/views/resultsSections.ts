// Which sections the results page shows for a result, in their order.
export type SectionId = "overview" | "curve" | "density" | "cutseq" | "ctmc" | "cutsets" | "importance" | "nodeprob" | "events";
type SectionKind = "hero" | "wide" | "card" | "collapsible";

export interface SectionSpec {
  id: SectionId;
  label: string;
  kind: SectionKind;
  copyable: boolean;
  term?: string;
}

const SECTIONS: (SectionSpec & { when: "always" | "timed" | "dynamic" | "static" })[] = [
  { id: "overview", label: "结论", kind: "hero", copyable: false, when: "always" },
  { id: "curve", label: "可靠度曲线", kind: "wide", copyable: false, term: "unreliability", when: "timed" },
  { id: "density", label: "失效密度 f(t)", kind: "wide", copyable: false, term: "density", when: "timed" },
  { id: "cutseq", label: "定性分析", kind: "wide", copyable: true, term: "qualitative", when: "dynamic" },
  { id: "ctmc", label: "状态转移", kind: "wide", copyable: true, term: "ctmc", when: "dynamic" },
  { id: "cutsets", label: "定性分析", kind: "wide", copyable: true, term: "qualitative", when: "static" },
  { id: "importance", label: "重要度", kind: "card", copyable: true, when: "static" },
  { id: "nodeprob", label: "定量分析", kind: "card", copyable: true, term: "nodeProb", when: "always" },
  { id: "events", label: "基本事件清单", kind: "collapsible", copyable: true, when: "always" },
];

export function resultsSections(flags: { dynamic: boolean; timed: boolean }): SectionSpec[] {
  return SECTIONS.filter(
    (s) => s.when === "always" || (s.when === "timed" && flags.timed) || (s.when === "dynamic" && flags.dynamic) || (s.when === "static" && !flags.dynamic),
  ).map(({ when: _when, ...spec }) => spec);
}
