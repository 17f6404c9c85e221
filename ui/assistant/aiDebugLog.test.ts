import { AiDebugLog, debugLogText, formatDebugTime } from "./aiDebugLog";

let log: AiDebugLog;
beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2026, 0, 2, 9, 5, 7, 42));
  log = new AiDebugLog();
});
afterEach(() => vi.useRealTimers());

test("off records nothing; on keeps what it had", () => {
  log.user("a");
  log.round(0);
  log.appendReply("x");
  expect(log.snapshot()).toEqual([]);
  log.setEnabled(true);
  log.info("b");
  log.setEnabled(false);
  log.info("c");
  log.setEnabled(true);
  expect(log.snapshot().map((e) => e.text)).toEqual(["b"]);
});

test("entry texts, rounds and the open reply and reasoning entries", () => {
  log.setEnabled(true);
  log.user("画一棵树");
  log.round(0);
  log.appendReply("你");
  log.appendReasoning("想");
  log.appendReply("好");
  log.toolCall("add_child", '{"parent":"T"}');
  log.toolResult("add_child", true, "加子事件「a」→ X1");
  log.toolResult("delete", false, "不能删除顶事件");
  log.usage(1000, 200, 250);
  log.usage(0, 5, 0);
  log.round(1);
  log.appendReply("再");
  log.nudge("n");
  log.error("e");
  expect(log.snapshot().map((e) => [e.id, e.round, e.kind, e.text])).toEqual([
    [1, 0, "user", "画一棵树"],
    [2, 0, "round", "第 1 轮"],
    [3, 0, "reply", "你好"],
    [4, 0, "reasoning", "想"],
    [5, 0, "tool_call", 'add_child({"parent":"T"})'],
    [6, 0, "tool_result", "✓ add_child → 加子事件「a」→ X1"],
    [7, 0, "tool_result", "✗ delete → 不能删除顶事件"],
    [8, 0, "usage", "输入 1000（缓存命中 250=25%）· 输出 200"],
    [9, 0, "usage", "输入 0（缓存命中 0=0%）· 输出 5"],
    [10, 1, "round", "第 2 轮"],
    [11, 1, "reply", "再"],
    [12, 1, "nudge", "n"],
    [13, 1, "error", "e"],
  ]);
  expect(debugLogText(log.snapshot().slice(0, 3))).toBe("[09:05:07.042] 用户 画一棵树\n[09:05:07.042] 轮 第 1 轮\n[09:05:07.042] 回复 #1 你好");
  expect(formatDebugTime(new Date(2026, 0, 1, 23, 59, 1, 5).getTime())).toBe("23:59:01.005");
});

test("the last 3000 entries are kept and ids go on counting; clear works while off", () => {
  log.setEnabled(true);
  for (let i = 0; i < 3001; i++) log.info(String(i));
  const entries = log.snapshot();
  expect(entries).toHaveLength(3000);
  expect([entries[0].text, entries[0].id, entries[2999].id]).toEqual(["1", 2, 3001]);
  log.setEnabled(false);
  log.clear();
  expect(log.snapshot()).toEqual([]);
  log.setEnabled(true);
  log.info("next");
  expect(log.snapshot()[0].id).toBe(3002);
});

test("notifications fold into one per 80 ms; switching and clearing notify at once", () => {
  const heard: number[] = [];
  const off = log.subscribe(() => heard.push(log.getVersion()));
  log.setEnabled(true);
  expect(heard).toEqual([1]);
  log.round(0);
  for (let i = 0; i < 50; i++) log.appendReply("x");
  vi.advanceTimersByTime(79);
  expect(heard).toHaveLength(1);
  vi.advanceTimersByTime(1);
  expect(heard).toHaveLength(2);
  log.info("a");
  log.clear();
  expect(heard).toHaveLength(3);
  vi.advanceTimersByTime(200);
  expect(heard).toHaveLength(3);
  off();
  log.info("b");
  vi.advanceTimersByTime(200);
  expect(heard).toHaveLength(3);
});
