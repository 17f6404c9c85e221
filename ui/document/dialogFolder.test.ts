import { basic, project, top } from "./testing/projectBuilder";
import { freshStores, store } from "./testing/storeHarness";
import { folderOf } from "./dialogFolder";
import { exportGalileo } from "../export/dialog/exportActions";

test("the folder of a path", () => {
  // [path, its folder]
  const cases: [string, string | null][] = [
    ["/home/李工/项目/泵站.kol", "/home/李工/项目"],
    ["/a.kol", "/"],
    ["C:\\p\\泵站.kol", "C:\\p"],
    ["C:\\泵站.kol", "C:\\"],
    ["泵站.kol", null],
  ];
  for (const [path, folder] of cases) expect([path, folderOf(path)]).toEqual([path, folder]);
});

test("the open, save and export dialogs start in the active project's folder, else in that of the last file", async () => {
  const h = freshStores();
  const asked: { cmd: string; defaultPath: unknown }[] = [];
  for (const cmd of ["plugin:dialog|open", "plugin:dialog|save"])
    h.mock.on(cmd, (args) => {
      asked.push({ cmd, defaultPath: (args.options as { defaultPath?: unknown }).defaultPath });
      return null;
    });
  const sample = project([top("T", "or", ["X1"]), basic("X1", { prob: 0.01 })]);

  // nothing open, nothing recent: the dialog's own choice
  await store().openProject();
  // an untitled tab after a file was opened: that file's folder
  store().addDoc(sample, null);
  store().rememberRecent("/最近/旧.kol");
  await store().saveProject();
  // a tab with a file: its folder, for opening, saving under a new name and exporting
  store().addDoc(sample, "/工程/泵站/泵站.kol");
  await store().openProject();
  expect((await exportGalileo({ ...sample, meta: { ...sample.meta, name: "泵站" } })).status).toBe("cancelled");

  expect(asked).toEqual([
    { cmd: "plugin:dialog|open", defaultPath: undefined },
    { cmd: "plugin:dialog|save", defaultPath: "/最近/测试.kol" },
    { cmd: "plugin:dialog|open", defaultPath: "/工程/泵站" },
    { cmd: "plugin:dialog|save", defaultPath: "/工程/泵站/泵站.dft" },
  ]);
});
