// A tree far too wide for a report page: eight gates of six events under the top.
import type { Project } from "../../document/treeModel";
import { basic, gate, project, top } from "../../document/testing/projectBuilder";

export function wideTree(gates = 8, leaves = 6): Project {
  const nodes = [
    top(
      "T",
      "or",
      Array.from({ length: gates }, (_, g) => `M${g + 1}`),
      { label: "储罐区火灾爆炸" },
    ),
  ];
  for (let g = 1; g <= gates; g++) {
    const kids = Array.from({ length: leaves }, (_, k) => `X${(g - 1) * leaves + k + 1}`);
    nodes.push(gate(`M${g}`, "or", kids, { label: `第${g}路泄漏` }));
    for (const id of kids) nodes.push(basic(id, { label: `阀门${id}失效`, prob: 0.001 }));
  }
  return project(nodes, { meta: { name: "宽树", createdAt: "", updatedAt: "" } });
}
