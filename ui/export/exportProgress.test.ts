import { describe, expect, it, vi } from "vitest";
import { enterStep, ExportCancelled, isExportCancelled, nextFrame, STEP_MARK, unlessCancelled } from "./exportProgress";

const never = <T>() => new Promise<T>(() => undefined);

describe("unlessCancelled", () => {
  it.each([
    ["no signal: the promise's value", undefined, () => Promise.resolve(7), "value"],
    ["a signal never aborted: the promise's value", new AbortController(), () => Promise.resolve(7), "value"],
    ["a signal never aborted: the promise's own failure", new AbortController(), () => Promise.reject(new Error("写入失败")), "failure"],
    ["aborted before: cancelled at once", "aborted", () => never<number>(), "cancelled"],
    ["aborted while waiting: cancelled without the promise settling", "later", () => never<number>(), "cancelled"],
  ] as const)("%s", async (_, how, make, expected) => {
    const controller = how instanceof AbortController ? how : how ? new AbortController() : undefined;
    if (how === "aborted") controller!.abort();
    const pending = unlessCancelled(make(), controller && { signal: controller.signal });
    if (how === "later") setTimeout(() => controller!.abort(), 0);
    const outcome = await pending.then(
      (v) => ({ value: v }),
      (e: unknown) => ({ error: e }),
    );
    if (expected === "value") expect(outcome).toEqual({ value: 7 });
    else if (expected === "failure") expect((outcome as { error: Error }).error.message).toBe("写入失败");
    else expect(isExportCancelled((outcome as { error: unknown }).error)).toBe(true);
  });

  it("an abort after the promise settled changes nothing", async () => {
    const controller = new AbortController();
    const value = await unlessCancelled(Promise.resolve("ok"), { signal: controller.signal });
    controller.abort();
    expect(value).toBe("ok");
  });
});

describe("enterStep", () => {
  it("says the step, marks it on the timeline, and refuses once the run is stopped", () => {
    const steps: string[] = [];
    const controller = new AbortController();
    const run = { signal: controller.signal, onStep: (s: string) => steps.push(s) };
    const mark = vi.spyOn(performance, "mark");
    enterStep(run, "生成工作簿");
    expect(mark).toHaveBeenCalledWith(STEP_MARK + "生成工作簿");
    mark.mockRestore();
    controller.abort();
    expect(() => enterStep(run, "写入文件")).toThrow(ExportCancelled);
    expect(steps).toEqual(["生成工作簿"]);
    expect(() => enterStep(undefined, "无人关心")).not.toThrow();
  });
});

describe("nextFrame", () => {
  it("goes on in a later task, after work already queued", async () => {
    const order: string[] = [];
    setTimeout(() => order.push("queued task"), 0);
    await nextFrame();
    order.push("after the frame");
    expect(order).toEqual(["queued task", "after the frame"]);
  });
});
