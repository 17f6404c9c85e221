// Short press or 450 ms hold on one button, with the button's rectangle at the press.
import { useEffect, useRef } from "react";

const LONG_PRESS_MS = 450;

export function useLongPress(onShort: () => void, onLong: (rect: DOMRect) => void) {
  const timer = useRef<number | null>(null);
  const fired = useRef(false);
  const cancel = () => {
    if (timer.current !== null) window.clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(() => cancel, []);
  return {
    onPointerDown: (e: React.PointerEvent<HTMLElement>) => {
      if (e.button !== 0) return;
      fired.current = false;
      const rect = e.currentTarget.getBoundingClientRect();
      cancel();
      timer.current = window.setTimeout(() => {
        timer.current = null;
        fired.current = true;
        onLong(rect);
      }, LONG_PRESS_MS);
    },
    onPointerUp: () => {
      const pressed = timer.current !== null;
      cancel();
      if (pressed && !fired.current) onShort();
    },
    onPointerLeave: cancel,
  };
}
