// The project file: JSON with a two-space indent plus the drawing's
// thumbnail; open and save through the native dialogs and file commands.
import { inFolder } from "./dialogFolder";
import { dialog, invoke, type FileFilter } from "../platform";
import { nodeEntriesInOrder, type Project } from "./projectModel";
import { parseProjectText } from "./projectLoader";

export { loadProject, parseProjectText, MAX_NODES } from "./projectLoader";
export { loadRecent, addRecent, saveRecent, RECENT_KEY, type RecentEntry } from "./recentFiles";

/** Thumbnail values: base64 of the SVG drawing and of a PNG (null when it failed). */
interface ProjectThumbnail {
  svg: string;
  png: string | null;
}

type ThumbnailMaker = (project: Project) => Promise<ProjectThumbnail | null>;

const noThumbnail: ThumbnailMaker = async () => null;
let thumbnailMaker: ThumbnailMaker = noThumbnail;

/** Sets how saved files get their thumbnail (null: files are saved without one). */
export function setThumbnailMaker(maker: ThumbnailMaker | null): void {
  thumbnailMaker = maker ?? noThumbnail;
}

export const PROJECT_FILE_FILTER: FileFilter = { name: "Kolve 事故树", extensions: ["kol", "kolve"] };

const NODES_MARK = "\u0000nodes\u0000";

/**
 * `tree.nodes` as JSON text in the project's order, indented as it stands in
 * the file (a plain object would put integer-like ids first).
 */
function nodesText(project: Project): string {
  const entries = nodeEntriesInOrder(project.tree);
  if (entries.length === 0) return "{}";
  const inner = entries.map(([id, node]) => "      " + JSON.stringify(id) + ": " + JSON.stringify(node, null, 2).replace(/\n/g, "\n      "));
  return "{\n" + inner.join(",\n") + "\n    }";
}

/** The file text: the project's members in their order, then the thumbnail. */
export function serializeProject(project: Project, thumbnail: ProjectThumbnail | null): string {
  const { order: _order, ...tree } = project.tree;
  const out: Record<string, unknown> = { ...project };
  delete out.thumbnailSvg;
  delete out.thumbnail;
  if (thumbnail) {
    out.thumbnailSvg = thumbnail.svg;
    if (typeof thumbnail.png === "string" && thumbnail.png !== "") out.thumbnail = thumbnail.png;
  }
  // The nodes go in through a mark that no other text of the project holds.
  for (let mark = NODES_MARK; ; mark += "\u0000") {
    const text = JSON.stringify({ ...out, tree: { ...tree, nodes: mark } }, null, 2);
    const quoted = JSON.stringify(mark);
    if (text.indexOf(quoted) === text.lastIndexOf(quoted)) return text.replace(quoted, () => nodesText(project));
  }
}

export async function readProjectFile(path: string): Promise<Project> {
  const text = await invoke<string>("read_file", { path });
  return parseProjectText(text);
}

async function thumbnailOf(project: Project): Promise<ProjectThumbnail | null> {
  try {
    return await thumbnailMaker(project);
  } catch {
    return null;
  }
}

/**
 * Writes the project (to `path`, else to a path chosen in the save dialog, which starts in
 * `folder`); the path written, or null.
 */
export async function saveProjectFile(project: Project, path?: string | null, folder: string | null = null): Promise<string | null> {
  let target = path ?? null;
  if (!target) {
    const name = project.meta.name || "未命名";
    target = await dialog.save({ filters: [PROJECT_FILE_FILTER], defaultPath: inFolder(folder, name + ".kol") });
    if (!target) return null;
  }
  const named: Project = { ...project, meta: { ...project.meta, name: displayNameOf(target) } };
  const thumbnail = await thumbnailOf(named);
  await invoke("write_file", { path: target, contents: serializeProject(named, thumbnail) });
  return target;
}

/** The file name without folders and without a final .kol or .kolve. */
export function displayNameOf(path: string): string {
  const base = path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
  const stem = base.replace(/\.(kol|kolve)$/i, "");
  return stem === "" ? base : stem;
}
