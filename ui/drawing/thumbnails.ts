// Saved project files carry a thumbnail of the drawing, drawn with the
// current "names in circles" setting of the UI store.
import { setThumbnailMaker } from "../document/projectFile";
import { makeThumbnail, setThumbnailNameInCircleSource } from "./imageExport";
import { useUiStore } from "../shell/uiStore";

export function installThumbnails(): void {
  setThumbnailNameInCircleSource(() => useUiStore.getState().nameInCircle);
  setThumbnailMaker((project) => makeThumbnail(project));
}
