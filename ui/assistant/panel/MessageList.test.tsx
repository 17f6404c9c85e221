// @vitest-environment jsdom
import { act } from "react";
import { cleanup, render } from "../../shell/testing/render";
import { useChatStore, type ConversationMessage } from "../chatStore";
import { MessageList } from "./MessageList";

// An intersection observer the test drives: it records what is watched and
// reports the entries the test hands it.
class FakeObserver {
  static made: FakeObserver[] = [];
  watched = new Set<Element>();
  disconnected = false;
  constructor(readonly report: (entries: Partial<IntersectionObserverEntry>[]) => void) {
    FakeObserver.made.push(this);
  }
  observe(el: Element) {
    this.watched.add(el);
  }
  unobserve(el: Element) {
    this.watched.delete(el);
  }
  disconnect() {
    this.disconnected = true;
    this.watched.clear();
  }
}

const DOC = "d1";

function conversation(count: number): ConversationMessage[] {
  return Array.from({ length: count }, (_, i) =>
    i % 2 === 0 ? { key: "u" + i, role: "user", content: "问题 " + i } : { key: "a" + i, role: "assistant", content: "回答 " + i, steps: [] },
  );
}

const boxes = () => [...document.querySelectorAll<HTMLElement>("[data-windowed]")];
const states = () => boxes().map((b) => b.getAttribute("data-windowed"));

beforeEach(() => {
  FakeObserver.made = [];
  vi.stubGlobal("IntersectionObserver", FakeObserver);
  useChatStore.setState({ conversations: { [DOC]: conversation(8) }, streaming: {}, pendingConfirm: {}, pendingChoice: {} });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("messages drawn near the view", () => {
  test("one observer watches every box; each entry draws or holds its own box, the last two always drawn", () => {
    render(<MessageList docId={DOC} stickRequest={0} />);
    expect(FakeObserver.made).toHaveLength(1);
    const [observer] = FakeObserver.made;
    expect(observer.watched.size).toBe(8);
    expect(states()).toEqual(["held", "held", "held", "held", "held", "held", "drawn", "drawn"]);

    const [b0, b1, b2] = boxes();
    act(() => observer.report([{ target: b1, isIntersecting: true, boundingClientRect: { height: 0 } as DOMRectReadOnly }]));
    expect(states().slice(0, 3)).toEqual(["held", "drawn", "held"]);
    expect(b1.textContent).toContain("回答 1");

    // Several entries in one callback, the later one of a box counting; a box
    // that leaves keeps the height it was laid out at.
    act(() =>
      observer.report([
        { target: b0, isIntersecting: true, boundingClientRect: { height: 0 } as DOMRectReadOnly },
        { target: b1, isIntersecting: false, boundingClientRect: { height: 321 } as DOMRectReadOnly },
        { target: b2, isIntersecting: true, boundingClientRect: { height: 0 } as DOMRectReadOnly },
      ]),
    );
    expect(states().slice(0, 3)).toEqual(["drawn", "held", "drawn"]);
    expect(boxes()[1].style.height).toBe("321px");
    expect(FakeObserver.made).toHaveLength(1);
  });

  test("another document's conversation is watched by the same observer; unmounting disconnects it", () => {
    useChatStore.setState((s) => ({ conversations: { ...s.conversations, d2: conversation(4) } }));
    const view = render(<MessageList docId={DOC} stickRequest={0} />);
    const [observer] = FakeObserver.made;
    view.rerender(<MessageList docId="d2" stickRequest={0} />);
    expect(FakeObserver.made).toHaveLength(1);
    expect([...observer.watched]).toEqual(boxes());
    expect(observer.watched.size).toBe(4);
    view.unmount();
    expect(observer.disconnected).toBe(true);
  });

  test("without an intersection observer every message is drawn", () => {
    vi.stubGlobal("IntersectionObserver", undefined);
    render(<MessageList docId={DOC} stickRequest={0} />);
    expect(states().every((s) => s === "drawn")).toBe(true);
  });
});

describe("sticking to the end on a document change", () => {
  // jsdom lays nothing out: the list's height is given, and its reads counted
  let reads = 0;
  beforeEach(() => {
    reads = 0;
    Object.defineProperty(HTMLElement.prototype, "scrollHeight", {
      configurable: true,
      get() {
        reads++;
        return 900;
      },
    });
  });
  afterEach(() => {
    delete (HTMLElement.prototype as { scrollHeight?: number }).scrollHeight;
  });

  test.each([
    { to: "a conversation with messages", messages: 4, reads: true, scrollTop: 900 },
    { to: "an empty conversation (a new tab)", messages: 0, reads: false, scrollTop: 0 },
  ])("to $to", ({ messages, reads: measured, scrollTop }) => {
    useChatStore.setState((s) => ({ conversations: { ...s.conversations, d2: conversation(messages) } }));
    const view = render(<MessageList docId={DOC} stickRequest={0} />);
    const list = document.querySelector<HTMLElement>("[data-message-list]")!;
    list.scrollTop = 0;
    reads = 0;
    view.rerender(<MessageList docId="d2" stickRequest={0} />);
    expect(reads > 0).toBe(measured);
    expect(list.scrollTop).toBe(scrollTop);
  });
});
