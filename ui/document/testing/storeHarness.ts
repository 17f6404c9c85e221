// A fresh document store, UI store and mock transport for store tests.
import { installMockTransport, type MockTransport } from "../../platform/mock";
import { useDocumentStore } from "../documentStore";
import { initialUiState, useUiStore } from "../../shell/uiStore";
import { installStorage, MemoryStorage } from "../../shell/testing/memoryStorage";
import { serializeProject } from "../projectFile";
import type { Project } from "../treeModel";
import { readRefusal } from "./readRefusal";

export interface Harness {
  mock: MockTransport;
  storage: MemoryStorage;
  /** Files the mock's read_file serves and write_file fills. */
  files: Map<string, string>;
}

export function freshStores(): Harness {
  const storage = new MemoryStorage();
  installStorage(storage);
  useUiStore.setState(initialUiState());
  useDocumentStore.setState({ docs: {}, order: [], activeId: "", recentFiles: [] });
  const mock = installMockTransport();
  const files = new Map<string, string>();
  mock.on("read_file", ({ path }) => {
    const text = files.get(path as string);
    if (text === undefined) throw readRefusal("file_missing", "文件不存在", String(path));
    return text;
  });
  mock.on("write_file", ({ path, contents }) => {
    files.set(path as string, contents as string);
    return null;
  });
  return { mock, storage, files };
}

export function fileOf(project: Project): string {
  return serializeProject(project, null);
}

/** A promise with its resolve and reject handed out. */
export function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export const docs = () => useDocumentStore.getState().docs;
export const store = () => useDocumentStore.getState();
export const active = () => {
  const s = useDocumentStore.getState();
  return s.docs[s.activeId];
};
export const toast = () => useUiStore.getState().toast;
