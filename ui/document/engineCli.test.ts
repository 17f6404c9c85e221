// Sends trees built by the analysis client through the engine's command-line
// driver (skipped when the driver has not been built).
import { describe, expect, it } from "vitest";
import { analysisErrorMessages, buildAnalysisRequest } from "./analysisClient";
import { instantiateTemplate, templateList } from "./projectTemplates";
import { addConditionEvent, setNodeGate, setNodeProb, type Project } from "./treeModel";
import { analyseWithEngine as analyse, engineCliAvailable as available, runEngine } from "./testing/engineCli";

function withProbs(project: Project, probs: Record<string, number>): Project {
  return Object.entries(probs).reduce((p, [id, q]) => setNodeProb(p, id, q), project);
}

const close = (a: number, b: number) => expect(Math.abs(a - b)).toBeLessThan(1e-12);

describe.skipIf(!available)("engine command-line driver", () => {
  it.each(templateList().map((t) => t.id))("accepts template %s and lists its leaves as missing probabilities", (id) => {
    const result = analyse(instantiateTemplate(id));
    expect(result.quantitative).toBeNull();
    expect([...result.missing_prob_events].sort()).toEqual(["X1", "X2", "X3", "X4"]);
    expect(result.min_cut_sets.length).toBeGreaterThan(0);
  });

  it("computes the fire template with probabilities", () => {
    const project = withProbs(instantiateTemplate("fire"), { X1: 0.1, X2: 0.2, X3: 0.3, X4: 0.4 });
    const result = analyse(project);
    expect(result.min_cut_sets).toEqual([
      ["X1", "X3"],
      ["X1", "X4"],
      ["X2", "X3"],
      ["X2", "X4"],
    ]);
    close(result.quantitative!.top_probability, (1 - 0.9 * 0.8) * (1 - 0.7 * 0.6));
  });

  it("answers a conditional OR gate through its __base gate", () => {
    let project = setNodeGate(instantiateTemplate("shock"), "M1", { type: "or" });
    project = addConditionEvent(project, "M1");
    project = withProbs(project, { X1: 0.1, X2: 0.2, X3: 0.3, X4: 0.4, C1: 0.5 });
    expect(buildAnalysisRequest(project).gates.map((g) => g.id)).toContain("M1__base");
    const result = analyse(project);
    const m1 = (1 - 0.9 * 0.8) * 0.5;
    const m2 = 0.3 * 0.4;
    close(result.quantitative!.top_probability, 1 - (1 - m1) * (1 - m2));
    expect(result.min_cut_sets).toContainEqual(["C1", "X1"]);
  });

  it("rejects an empty gate with a validation error the client can word", () => {
    const project = instantiateTemplate("poison");
    const empty = { ...project, tree: { ...project.tree, nodes: { ...project.tree.nodes, M1: { ...project.tree.nodes.M1, children: [] } } } };
    const { status, answer } = runEngine(buildAnalysisRequest(empty));
    expect(status).toBe(1);
    expect(analysisErrorMessages(answer)).toContain("门 M1 无输入");
  });
});
