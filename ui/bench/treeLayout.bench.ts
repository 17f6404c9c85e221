// layoutTree and renderTreeSvg on generated trees of 200, 1000 and 3000 nodes
// with shared subtrees. Run with `npm run bench` in ui/.
import { bench, describe } from "vitest";
import { addChildNode } from "../document/nodeEdits";
import { allInstances, layoutTree, newLayoutCache } from "../drawing/treeLayout";
import { renderTreeSvg } from "../drawing/treeSvg";
import { generatedTree } from "./generatedTrees";

const SIZES = [200, 1000, 3000];
const trees = SIZES.map((size) => {
  const { project, sharedLinks } = generatedTree(size);
  const instances = allInstances(layoutTree(project)).length;
  const transferInstances = allInstances(layoutTree(project, "transfer")).length;
  console.log(`${size} nodes: ${sharedLinks} shared links, ${instances} instances (${transferInstances} in transfer display)`);
  return { size, project };
});

describe("layoutTree", () => {
  for (const { size, project } of trees) {
    bench(`${size} nodes, full display`, () => {
      layoutTree(project);
    });
    bench(`${size} nodes, transfer display`, () => {
      layoutTree(project, "transfer");
    });
  }
});

// The canvas keeps a layout cache: an edit lays out again only the subtrees it touched.
describe("layoutTree after adding a child, with the canvas' cache", () => {
  for (const { size, project } of trees) {
    const gate = Object.values(project.tree.nodes).filter((n) => n.kind === "intermediate")[3];
    const edited = addChildNode(project, gate.id, "basic");
    const cache = newLayoutCache();
    let flip = false;
    bench(`${size} nodes, full display`, () => {
      flip = !flip;
      layoutTree(flip ? edited : project, "full", "standard", false, 129, false, cache);
    });
  }
});

describe("renderTreeSvg", () => {
  for (const { size, project } of trees) {
    bench(`${size} nodes`, () => {
      renderTreeSvg(project);
    });
  }
});
