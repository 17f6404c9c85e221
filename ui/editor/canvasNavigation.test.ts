import { basic, gate, project, top } from "../document/testing/projectBuilder";
import { layoutTree, allInstances } from "../drawing/treeLayout";
import { neighbourInstance, type ArrowKey } from "./canvasNavigation";

// T → [M1, M2]; M1 → [X1, X2]; M2 → [X3]: X2 and X3 are cousins on one row
const p = project([top("T", "or", ["M1", "M2"]), gate("M1", "and", ["X1", "X2"]), gate("M2", "or", ["X3"]), basic("X1"), basic("X2"), basic("X3")]);

test.each<[string[] | null, ArrowKey, string | null]>([
  [null, "ArrowDown", "T"],
  [["T"], "ArrowDown", "T/M1"],
  [["T"], "ArrowUp", null],
  [["T"], "ArrowRight", null],
  [["T", "M1"], "ArrowRight", "T/M2"],
  [["T", "M1"], "ArrowLeft", null],
  [["T", "M1", "X1"], "ArrowUp", "T/M1"],
  [["T", "M1", "X1"], "ArrowDown", null],
  [["T", "M1", "X2"], "ArrowRight", "T/M2/X3"],
  [["T", "M2", "X3"], "ArrowLeft", "T/M1/X2"],
  [["T", "gone"], "ArrowUp", "T"],
])("from %j, %s goes to %s", (path, key, want) => {
  const instances = allInstances(layoutTree(p, "full", "standard"));
  const got = neighbourInstance(p, instances, path, key);
  expect(got ? got.path.join("/") : null).toBe(want);
});
