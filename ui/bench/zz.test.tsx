import { TreeSvgDocument } from "../drawing/treeSvg";
import { generatedTree } from "./generatedTrees";
test("split", () => {
  const { project } = generatedTree(3000);
  for (let r = 0; r < 10; r++) {
    const t = performance.now();
    TreeSvgDocument({ project });
    console.log(`build ${(performance.now() - t).toFixed(1)} ms`);
  }
});
