// layoutTree and renderTreeSvg on generated trees of 200, 1000 and 3000 nodes
// with shared subtrees. Run with `npm run bench` in ui/.
import { bench, describe } from "vitest";
import { allInstances, layoutTree } from "../drawing/treeLayout";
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

describe("renderTreeSvg", () => {
  for (const { size, project } of trees) {
    bench(`${size} nodes`, () => {
      renderTreeSvg(project);
    });
  }
});
