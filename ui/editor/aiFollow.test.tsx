// @vitest-environment jsdom
import { act, type ReactElement, useRef } from "react";
import { cleanup, render } from "../shell/testing/render";
import { setChatStreaming, useChatActivity } from "../document/chatLink";
import { initialUiState, useUiStore } from "../shell/uiStore";
import { AiFollowButton } from "./ProposalOverlay";
import { useAiFollow } from "./useAiFollow";

function Probe({ panning }: { panning: boolean }): ReactElement {
  const host = useRef<HTMLDivElement>(null);
  const { showFollow } = useAiFollow(host, panning, "d1");
  return (
    <div ref={host} data-testid="host">
      {showFollow ? <AiFollowButton /> : null}
    </div>
  );
}

const ui = () => useUiStore.getState();
const wheel = () => act(() => void document.querySelector('[data-testid="host"]')!.dispatchEvent(new Event("wheel", { bubbles: true })));
const followButton = () => [...document.querySelectorAll("button")].find((b) => b.textContent?.includes("恢复跟随 AI"));

beforeEach(() => {
  useUiStore.setState(initialUiState());
  useChatActivity.setState({ streaming: {} });
});
afterEach(cleanup);

test("a wheel or a pan frees the camera only while the document's turn streams", () => {
  const view = render(<Probe panning={false} />);
  wheel();
  view.rerender(<Probe panning />);
  expect(ui().aiCameraFree).toBe(false);
  view.rerender(<Probe panning={false} />);
  act(() => setChatStreaming("other", true));
  wheel();
  expect(ui().aiCameraFree).toBe(false);

  act(() => setChatStreaming("d1", true));
  wheel();
  expect(ui().aiCameraFree).toBe(true);
  act(() => ui().setAiCameraFree(false));
  view.rerender(<Probe panning />);
  expect(ui().aiCameraFree).toBe(true);
});

test("the follow button shows while streaming and free; it clears the flag and repeats the last focus without selecting", () => {
  render(<Probe panning={false} />);
  act(() => ui().requestFocusNode("X7", { select: true }));
  const before = ui().focusRequest!;
  act(() => ui().setAiCameraFree(true));
  expect(followButton()).toBeUndefined();
  act(() => setChatStreaming("d1", true));
  const button = followButton()!;
  expect(button.title).toBe("继续自动聚焦 AI 正在生成的节点");
  act(() => button.click());
  expect(ui().aiCameraFree).toBe(false);
  expect(ui().focusRequest).toMatchObject({ nodeId: "X7", select: false });
  expect(ui().focusRequest!.seq).not.toBe(before.seq);
  expect(followButton()).toBeUndefined();
});
