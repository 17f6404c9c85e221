import { freshStores, toast } from "../document/testing/storeHarness";
import { drainHostNotices, HOST_NOTICES_EVENT, listenHostNotices } from "./hostNotices";

function withNotices() {
  const h = freshStores();
  const parked: unknown[] = [];
  h.mock.on("take_host_notices", () => parked.splice(0));
  return { ...h, parked };
}

test("parked sentences show together in the toast, once; odd entries and a failing take show nothing", async () => {
  const h = withNotices();
  h.parked.push("已从中断的保存中恢复 /p/a.kol（恢复为保存前的内容）", "", 7, "未打开 /p/x.txt：不是项目文件");
  await drainHostNotices();
  expect(toast()?.message).toBe("已从中断的保存中恢复 /p/a.kol（恢复为保存前的内容）\n未打开 /p/x.txt：不是项目文件");
  expect(h.parked).toEqual([]);

  const again = freshStores();
  again.mock.on("take_host_notices", () => {
    throw "state not managed";
  });
  await drainHostNotices();
  expect(toast()).toBeNull();
});

test("every event drains what arrived since", async () => {
  const h = withNotices();
  const stop = await listenHostNotices();
  h.parked.push("未打开 /p/gone.kol：文件不存在");
  h.mock.emit(HOST_NOTICES_EVENT);
  await new Promise((r) => setTimeout(r, 5));
  expect(toast()?.message).toBe("未打开 /p/gone.kol：文件不存在");
  stop();
});
