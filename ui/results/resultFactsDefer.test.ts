import { analysisOf, quantitativeOf } from "./testing";
import { beginForegroundWork } from "../shell/foregroundWork";
import { dominantCutSet } from "./overviewFacts";
import { prepareResultFacts } from "./resultFacts";

vi.mock("./overviewFacts", async (original) => {
  const real = await original<typeof import("./overviewFacts")>();
  return { ...real, dominantCutSet: vi.fn(real.dominantCutSet) };
});

function largeResult(n: number) {
  const sets = Array.from({ length: n }, (_, i) => [`X${i % 97}`, `Y${i % 89}`]);
  return analysisOf({
    min_cut_sets: sets,
    quantitative: quantitativeOf({ cut_set_probability: sets.map((_, i) => (i % 10) / 1e4) }),
  });
}

describe("the facts made ahead give way to an export", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.mocked(dominantCutSet).mockClear();
  });
  afterEach(() => vi.useRealTimers());

  test("with nothing else going they are made soon after the result", () => {
    prepareResultFacts(largeResult(3000), false);
    vi.advanceTimersByTime(60);
    expect(dominantCutSet).toHaveBeenCalledTimes(1);
  });

  test("while an export is built they wait, and are made once it is done", () => {
    const endWork = beginForegroundWork();
    prepareResultFacts(largeResult(3000), false);
    vi.advanceTimersByTime(5000);
    expect(dominantCutSet).not.toHaveBeenCalled();
    endWork();
    vi.advanceTimersByTime(500);
    expect(dominantCutSet).toHaveBeenCalledTimes(1);
  });

  test("a later result replaces the waiting one's passes", () => {
    const endWork = beginForegroundWork();
    const first = largeResult(3000);
    const second = largeResult(3001);
    prepareResultFacts(first, false);
    vi.advanceTimersByTime(1000);
    prepareResultFacts(second, false);
    endWork();
    vi.advanceTimersByTime(500);
    expect(vi.mocked(dominantCutSet).mock.calls.map(([r]) => r)).toEqual([second]);
  });
});
