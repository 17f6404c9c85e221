// The engine's command-line driver for tests that check the web UI against
// the engine: $KOLVE_ENGINE_CLI, or <repo>/build/kolve-engine/kolve_engine_cli
// after scripts/build. Outside CI tests skip themselves when it is missing;
// in CI (CI set) a missing driver fails every suite that uses it.
import type { CurvePoint, Tree, TreeAnalysis } from "../analysisClient";
import { buildAnalysisRequest } from "../analysisClient";
import type { Project } from "../treeModel";

interface SpawnResult {
  status: number | null;
  stdout: string;
  stderr: string;
  error?: Error;
}
interface NodeModules {
  spawnSync(cmd: string, args: string[], options: { input: string; encoding: "utf8"; timeout: number; maxBuffer: number }): SpawnResult;
  existsSync(path: string): boolean;
}

const env = (globalThis as { process?: { env: Record<string, string | undefined> } }).process?.env ?? {};
const repoRoot = decodeURIComponent(new URL("../../..", import.meta.url).pathname);
export const engineCliPath = env.KOLVE_ENGINE_CLI || repoRoot + "build/kolve-engine/kolve_engine_cli";

const childProcess = "node:child_process";
const fs = "node:fs";
const node: NodeModules = {
  ...((await import(/* @vite-ignore */ childProcess)) as Pick<NodeModules, "spawnSync">),
  ...((await import(/* @vite-ignore */ fs)) as Pick<NodeModules, "existsSync">),
};

export const engineCliAvailable = node.existsSync(engineCliPath);
if (!engineCliAvailable && env.CI) {
  // In CI a missing driver is a broken build, never a reason to skip.
  throw new Error(`engine command-line driver not found at ${engineCliPath} (CI: the engine integration tests cannot run)`);
}
if (!engineCliAvailable) {
  console.warn(
    `engine command-line driver not found at ${engineCliPath}: skipping the engine integration tests ` +
      "(build it with scripts/build or set KOLVE_ENGINE_CLI)",
  );
}

/** The driver's exit status and its JSON answer (a result or validation errors). */
export function runEngine(tree: Tree, args: string[] = []): { status: number | null; answer: unknown } {
  const run = node.spawnSync(engineCliPath, [...args, "-"], {
    input: JSON.stringify(tree),
    encoding: "utf8",
    timeout: 60000,
    maxBuffer: 1 << 28,
  });
  if (run.error) throw run.error;
  if (run.status === 2) throw new Error("the engine could not read the tree: " + run.stderr);
  return { status: run.status, answer: JSON.parse(run.stdout) };
}

/** The engine's analysis of a project; throws on validation errors. */
export function analyseWithEngine(project: Project): TreeAnalysis {
  const { status, answer } = runEngine(buildAnalysisRequest(project));
  if (status !== 0) throw new Error("the engine rejected the tree: " + JSON.stringify(answer));
  return answer as TreeAnalysis;
}

function answered(tree: Tree, args: string[]): unknown {
  const { status, answer } = runEngine(tree, args);
  if (status !== 0) throw new Error(`the engine rejected the tree (exit ${status}): ${JSON.stringify(answer)}`);
  return answer;
}

/** The engine's analysis of a tree as it stands (not made from a project). */
export const analyseTreeWithEngine = (tree: Tree) => answered(tree, []) as TreeAnalysis;
/** The F(t) points at T·i/n for i = 0 … n. */
export const curveWithEngine = (tree: Tree, points: number) => answered(tree, ["--curve", String(points)]) as CurvePoint[];
