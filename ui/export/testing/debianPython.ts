// Runs a script with Debian's python3, which carries the packaged readers of
// exported files (python3-openpyxl, python3-docx).
const childProcess = (await import(/* @vite-ignore */ "node:child_process")) as typeof import("node:child_process");
const fs = (await import(/* @vite-ignore */ "node:fs")) as typeof import("node:fs");
const os = (await import(/* @vite-ignore */ "node:os")) as typeof import("node:os");
const path = (await import(/* @vite-ignore */ "node:path")) as typeof import("node:path");

const env = (globalThis as { process?: { env: Record<string, string | undefined> } }).process?.env ?? {};
const debianPython = env.KOLVE_DEBIAN_PYTHON || "/usr/bin/python3";
const here = decodeURIComponent(new URL(".", import.meta.url).pathname);

/** Writes the bytes to a scratch file and returns its path. */
export function scratchFile(name: string, bytes: Uint8Array | ArrayBuffer): string {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kolve-export-"));
  const file = path.join(dir, name);
  fs.writeFileSync(file, bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes));
  return file;
}

/** Runs one of the reader scripts beside this file on a file; its JSON output, or a thrown failure. */
export function runReader<T>(script: string, file: string, ...args: string[]): T {
  const r = childProcess.spawnSync(debianPython, [path.join(here, script), file, ...args], { encoding: "utf8", timeout: 120000, maxBuffer: 1 << 30 });
  if (r.error) throw new Error(`${debianPython} could not run: ${r.error.message}`);
  if (r.status !== 0) throw new Error(`${script} failed on ${file}: ${r.stderr}`);
  return JSON.parse(r.stdout) as T;
}
