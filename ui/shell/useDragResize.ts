// A drag handle that resizes something: the size when the drag starts plus the
// pointer's travel since, until the button is released.
import { useRef, useState } from "react";
import type { MouseEvent as ReactMouseEvent } from "react";

interface DragResize {
  dragging: boolean;
  onMouseDown: (e: ReactMouseEvent) => void;
}

/** `startSize` is read when a drag starts; `resize` gets that size and the pointer's travel (dx, dy). */
export function useDragResize(startSize: () => number, resize: (size: number, dx: number, dy: number) => void): DragResize {
  const [dragging, setDragging] = useState(false);
  const latest = useRef({ startSize, resize });
  latest.current = { startSize, resize };

  const onMouseDown = (e: ReactMouseEvent) => {
    e.preventDefault();
    const from = { x: e.clientX, y: e.clientY, size: latest.current.startSize() };
    setDragging(true);
    const onMove = (m: MouseEvent) => latest.current.resize(from.size, m.clientX - from.x, m.clientY - from.y);
    const onUp = () => {
      setDragging(false);
      window.removeEventListener("mousemove", onMove);
      window.removeEventListener("mouseup", onUp);
    };
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", onUp);
  };
  return { dragging, onMouseDown };
}
