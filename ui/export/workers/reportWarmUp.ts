// A made-up report that the writing worker writes while the tree is computed
// and throws away: the model's, the document's and the packer's code is then
// compiled by the time the real report is written. Shaped like a real one
// (events and gates enough for long tables, the static derivation, a figure).
import type { ProcessView, TreeAnalysis } from "../../document/engineTypes";
import type { NodeMap, Project } from "../../document/treeModel";
import type { ReportInput } from "../report/reportAssemble";

const EVENTS = 150;
const GATES = 30;

/** A one-pixel white PNG and a tiny SVG stand in for the figures. */
const PNG_1PX = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mP8/x8AAwMCAO+ip1sAAAAASUVORK5CYII=";
const SVG_1PX = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1 1" width="1" height="1"><rect width="1" height="1" fill="#fff"/></svg>';

export function warmUpReport(): ReportInput {
  const nodes: NodeMap = {};
  const ids = Array.from({ length: EVENTS }, (_, i) => `X${i + 1}`);
  const gates = Array.from({ length: GATES }, (_, g) => `G${g + 1}`);
  nodes.T = { kind: "top", id: "T", label: "顶事件", gate: { type: "or" }, children: gates };
  gates.forEach((g, k) => {
    const children = ids.filter((_, i) => i % GATES === k);
    nodes[g] = { kind: "intermediate", id: g, label: `中间事件${g}`, gate: { type: k % 2 ? "and" : "or" }, children };
  });
  ids.forEach((id, i) => (nodes[id] = { kind: "basic", id, label: `基本事件${id}`, prob: 0.001 * (i + 1), probSource: "手册" }));
  const project: Project = {
    schemaVersion: 1,
    meta: { name: "预热", createdAt: "", updatedAt: "" },
    tree: { topEventId: "T", nodes },
    layout: {},
  };
  const sets = ids.map((id, i) => [id, ids[(i + 7) % EVENTS]]);
  const values = (scale: number) => ids.map((event, i) => ({ event, value: scale / (i + 1) }));
  const result: TreeAnalysis = {
    min_cut_sets: sets,
    min_path_sets: sets,
    structural_importance: values(0.5),
    quantitative: {
      top_probability: 0.05,
      top_probability_std_error: null,
      cut_set_probability: sets.map((_, i) => 1e-4 / (i + 1)),
      birnbaum: values(0.9),
      fussell_vesely: values(0.3),
      raw: values(40),
      rrw: values(2),
      mttf: { kind: "not_applicable" },
    },
    missing_prob_events: [],
    node_probabilities: [],
    min_cut_sequences: [],
    cut_sequences_approximate: false,
  };
  const process: ProcessView = {
    kind: "static",
    event_probs: ids.map((id, i) => ({ id, rate: i % 2 ? 1e-5 : null, prob_input: 0.001, q: 0.001 })),
    cut_sets: [],
    task_time: 1000,
    top_exact: 0.05,
    top_rare_event: 0.051,
    top_upper_bound: 0.0505,
    mttf: { kind: "not_applicable" },
    method: "bdd",
  };
  const figure = { svg: SVG_1PX, pngBase64: PNG_1PX, width: 1, height: 1, caption: "图 2-1　预热" };
  return { project, result, meta: {}, title: "预热", process, figures: [figure], curve: { ...figure, caption: "" }, conclusion: null };
}
