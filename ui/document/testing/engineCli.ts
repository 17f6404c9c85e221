// Runs the engine's command-line driver from tests: $KOLVE_ENGINE_CLI, or
// <repo>/build/kolve-engine/kolve_engine_cli after scripts/build.
import type { CurvePoint, ProcessView, Tree, TreeAnalysis } from "../analysisClient";

interface SpawnResult {
  status: number | null;
  stdout: string;
  stderr: string;
  error?: Error;
}
interface NodeModules {
  spawnSync(cmd: string, args: string[], options: { input: string; encoding: "utf8"; timeout: number }): SpawnResult;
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

export const engineAvailable = node.existsSync(engineCliPath);

/** The driver's exit status and its JSON answer (a result, or the validation errors with status 1). */
export function runEngine(tree: Tree, args: string[] = []): { status: number | null; answer: unknown } {
  const r = node.spawnSync(engineCliPath, [...args, "-"], { input: JSON.stringify(tree), encoding: "utf8", timeout: 60000 });
  if (r.error) throw r.error;
  if (r.status === 2) throw new Error("the engine could not read the tree: " + r.stderr);
  return { status: r.status, answer: JSON.parse(r.stdout) };
}

function answered(tree: Tree, args: string[]): unknown {
  const { status, answer } = runEngine(tree, args);
  if (status !== 0) throw new Error(`engine exit ${status}: ${JSON.stringify(answer)}`);
  return answer;
}

export const engineAnalyse = (tree: Tree) => answered(tree, []) as TreeAnalysis;
export const engineCurve = (tree: Tree, points: number) => answered(tree, ["--curve", String(points)]) as CurvePoint[];
export const engineProcess = (tree: Tree) => answered(tree, ["--process"]) as ProcessView;
