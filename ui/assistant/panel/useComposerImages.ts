// The composer's attached images: at most five, each an image file of at
// most 5 MiB read as a data URL; others are skipped silently.
import { useCallback, useRef, useState } from "react";
import { MAX_IMAGES, imageFilesToAttach } from "./panelHelpers";

function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === "string" ? resolve(reader.result) : reject(new Error("unreadable")));
    reader.onerror = () => reject(reader.error ?? new Error("unreadable"));
    reader.readAsDataURL(file);
  });
}

export function useComposerImages() {
  const [images, setImages] = useState<readonly string[]>([]);
  const count = useRef(0);
  count.current = images.length;

  const addFiles = useCallback((files: readonly File[]) => {
    for (const file of imageFilesToAttach(files, count.current)) {
      readAsDataUrl(file)
        .then((url) => setImages((list) => (list.length >= MAX_IMAGES ? list : [...list, url])))
        .catch(() => {});
    }
  }, []);

  return {
    images,
    addFiles,
    remove: (at: number) => setImages((list) => list.filter((_, i) => i !== at)),
    clear: () => setImages([]),
  };
}
