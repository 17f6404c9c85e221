import { describe, expect, it } from "vitest";
import { basic, project, top } from "../../document/testing/projectBuilder";
import type { TreeAnalysis } from "../../document/analysisClient";
import { runReader, scratchFile } from "../testing/debianPython";
import { workbookBase64 } from "./workbookBuild";
import type { WorkbookCuts, WorkbookRest } from "../workbook/workbookInput";
import { receivedIdSets, type PackedIdSetsSent } from "../workbook/workbookSets";
import { unpackTreeAnalysis } from "../../document/packedAnalysis";
import { packRows } from "../../document/testing/packedForms";

const p = project([top("T", "or", ["X1", "X2"]), basic("X1", { prob: 0.1 }), basic("X2", { prob: 0.2 })]);
const r: TreeAnalysis = {
  min_cut_sets: [["X1"], ["X2"]],
  min_path_sets: [["X1", "X2"]],
  structural_importance: [],
  quantitative: null,
  missing_prob_events: [],
  node_probabilities: [],
  min_cut_sequences: [],
  cut_sequences_approximate: false,
};

describe("workbookBase64", () => {
  it("builds the workbook on this thread where no worker can start, and openpyxl reads it", async () => {
    expect(typeof Worker).toBe("undefined");
    const bytes = Uint8Array.from(atob(await workbookBase64(p, r)), (c) => c.charCodeAt(0));
    const sheets = runReader<{ name: string }[]>("readWorkbook.py", scratchFile("b.xlsx", bytes));
    expect(sheets.map((s) => s.name)).toEqual(["最小割集", "最小径集", "重要度", "事件对照"]);
  });

  /** A worker that keeps what it is sent and answers the rest with a failure. */
  function failingWorker(posted: unknown[]) {
    return class FakeWorker {
      onmessage: ((e: { data: unknown }) => void) | null = null;
      onerror: ((e: { preventDefault(): void }) => void) | null = null;
      postMessage(data: unknown, transfer: ArrayBuffer[]) {
        // moved as a worker would take them: the page's buffers are detached
        posted.push(structuredClone(data, { transfer }), transfer);
        queueMicrotask(() => this.onmessage?.({ data: { ok: false, error: "内存不足" } }));
      }
      terminate() {}
    };
  }

  it("builds it in a worker when one starts, and takes the worker's failure as the export's", async () => {
    const posted: unknown[] = [];
    (globalThis as { Worker?: unknown }).Worker = failingWorker(posted);
    try {
      await expect(workbookBase64(p, r)).rejects.toThrow("内存不足");
      // Only what the sheets show goes over, the sets' typed arrays moved rather than copied.
      // The cut sets first (their sheet is written while the path sets are packed), then the rest.
      const [cuts, cutTransfer, rest, restTransfer] = posted as [
        WorkbookCuts & { kind: string },
        ArrayBuffer[],
        WorkbookRest & { kind: string },
        ArrayBuffer[],
      ];
      expect([cuts.kind, rest.kind]).toEqual(["cuts", "rest"]);
      const input = { ...cuts, ...rest };
      const transfer = [...cutTransfer, ...restTransfer];
      expect(Object.keys(input).sort()).toEqual(["cutProbabilities", "cutSets", "events", "importance", "kind", "notes", "pathSets"]);
      const named = (sent: PackedIdSetsSent) => [...receivedIdSets(sent).members].map((m) => sent.ids[m]);
      const ends = (sent: PackedIdSetsSent) => [...receivedIdSets(sent).ends];
      expect([named(input.cutSets), ends(input.cutSets), named(input.pathSets), ends(input.pathSets)]).toEqual([["X1", "X2"], [1, 2], ["X1", "X2"], [2]]);
      expect(input.events).toEqual([
        ["X1", "X1", 0.1, undefined],
        ["X2", "X2", 0.2, undefined],
      ]);
      // moved: the page's buffers are left empty
      expect(transfer.length).toBeGreaterThan(0);
      expect(transfer.every((b) => b.byteLength === 0)).toBe(true);
      expect(["members" in input.cutSets, "members" in input.pathSets]).toEqual([true, true]);
    } finally {
      delete (globalThis as { Worker?: unknown }).Worker;
    }
  });

  it("sends sets that came as rows of bits as rows (a copy, moved), which the worker expands into the same sets", async () => {
    const posted: unknown[] = [];
    (globalThis as { Worker?: unknown }).Worker = failingWorker(posted);
    try {
      const table = ["X2", "X1"];
      const read = unpackTreeAnalysis({ ...r, min_cut_sets: packRows(table, [["X2"], ["X1"]]), min_path_sets: packRows(table, [["X2", "X1"]]) });
      const named = (sent: PackedIdSetsSent) => {
        const sets = receivedIdSets(sent);
        return Array.from(sets.ends, (end, i) => [...sets.members.subarray(i === 0 ? 0 : sets.ends[i - 1], end)].map((m) => sets.ids[m]));
      };
      // twice: the rows moved to the worker are a copy, the answer keeps its own for the next export
      for (let round = 0; round < 2; round++) {
        posted.length = 0;
        await expect(workbookBase64(p, read)).rejects.toThrow("内存不足");
        const [cuts, , rest] = posted as [WorkbookCuts, ArrayBuffer[], WorkbookRest, ArrayBuffer[]];
        expect(["rows" in cuts.cutSets, "members" in cuts.cutSets, "rows" in rest.pathSets, "members" in rest.pathSets]).toEqual([true, false, true, false]);
        expect([named(cuts.cutSets), named(rest.pathSets)]).toEqual([[["X2"], ["X1"]], [["X2", "X1"]]]);
      }
    } finally {
      delete (globalThis as { Worker?: unknown }).Worker;
    }
  });

  it("ends the worker and rejects when the export is given up, and starts none when it is given up first", async () => {
    const started: string[] = [];
    let posted = () => undefined as void;
    const postedOnce = new Promise<void>((resolve) => (posted = resolve));
    class SlowWorker {
      onmessage: ((e: { data: unknown }) => void) | null = null;
      onerror: ((e: { preventDefault(): void }) => void) | null = null;
      constructor() {
        started.push("started");
      }
      postMessage() {
        posted();
      }
      terminate() {
        started.push("terminated");
      }
    }
    (globalThis as { Worker?: unknown }).Worker = SlowWorker;
    try {
      const controller = new AbortController();
      const pending = workbookBase64(p, r, controller.signal);
      await postedOnce;
      controller.abort();
      await expect(pending).rejects.toThrow("cancelled");
      expect(started).toEqual(["started", "terminated"]);

      started.length = 0;
      const early = new AbortController();
      early.abort();
      const given = workbookBase64(p, r, early.signal);
      await expect(given).rejects.toThrow("cancelled");
      expect(started).toEqual([]);
    } finally {
      delete (globalThis as { Worker?: unknown }).Worker;
    }
  });
});
