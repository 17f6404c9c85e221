// The in-memory log of what the assistant exchanges with the model. Off by
// default; nothing of it is written anywhere. Subscribers are told about
// changes at most once per 80 ms, so a long stream does not re-render a
// viewer per token.

export type AiDebugKind = "user" | "round" | "reply" | "reasoning" | "tool_call" | "tool_result" | "usage" | "nudge" | "error" | "info";

export interface AiDebugEntry {
  id: number;
  t: number;
  round: number;
  kind: AiDebugKind;
  text: string;
}

const AI_DEBUG_LIMIT = 3000;
const NOTIFY_MS = 80;

export class AiDebugLog {
  private entries: AiDebugEntry[] = [];
  private on = false;
  private currentRound = 0;
  private openReply: AiDebugEntry | null = null;
  private openReasoning: AiDebugEntry | null = null;
  private nextId = 1;
  private version = 0;
  private listeners = new Set<() => void>();
  private pending: ReturnType<typeof setTimeout> | null = null;

  enabled(): boolean {
    return this.on;
  }

  setEnabled(flag: boolean): void {
    this.on = flag;
    this.changed(true);
  }

  user(text: string): void {
    this.add("user", text);
  }

  round(r: number): void {
    if (!this.on) return;
    this.currentRound = r;
    this.openReply = null;
    this.openReasoning = null;
    this.add("round", "第 " + (r + 1) + " 轮");
  }

  appendReply(text: string): void {
    if (!this.on) return;
    this.openReply = this.appendTo(this.openReply, "reply", text);
  }

  appendReasoning(text: string): void {
    if (!this.on) return;
    this.openReasoning = this.appendTo(this.openReasoning, "reasoning", text);
  }

  toolCall(name: string, args: string): void {
    this.add("tool_call", name + "(" + args + ")");
  }

  toolResult(name: string, ok: boolean, text: string): void {
    this.add("tool_result", (ok ? "✓" : "✗") + " " + name + " → " + text);
  }

  usage(prompt: number, completion: number, cached: number): void {
    const percent = prompt === 0 ? 0 : Math.round((cached / prompt) * 100);
    this.add("usage", "输入 " + prompt + "（缓存命中 " + cached + "=" + percent + "%）· 输出 " + completion);
  }

  nudge(text: string): void {
    this.add("nudge", text);
  }

  error(text: string): void {
    this.add("error", text);
  }

  info(text: string): void {
    this.add("info", text);
  }

  snapshot(): readonly AiDebugEntry[] {
    return this.entries;
  }

  getVersion(): number {
    return this.version;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  clear(): void {
    this.entries = [];
    this.openReply = null;
    this.openReasoning = null;
    this.changed(true);
  }

  private appendTo(open: AiDebugEntry | null, kind: AiDebugKind, text: string): AiDebugEntry {
    // The open entry may have been dropped from the list by the limit or a clear.
    let entry = open && this.entries.includes(open) ? open : null;
    if (!entry) entry = this.push(kind, "");
    const grown = { ...entry, text: entry.text + text };
    this.entries = this.entries.map((e) => (e === entry ? grown : e));
    this.changed(false);
    return grown;
  }

  private add(kind: AiDebugKind, text: string): void {
    if (!this.on) return;
    this.push(kind, text);
  }

  private push(kind: AiDebugKind, text: string): AiDebugEntry {
    const entry: AiDebugEntry = { id: this.nextId++, t: Date.now(), round: this.currentRound, kind, text };
    const next = [...this.entries, entry];
    this.entries = next.length > AI_DEBUG_LIMIT ? next.slice(next.length - AI_DEBUG_LIMIT) : next;
    this.changed(false);
    return entry;
  }

  private changed(now: boolean): void {
    this.version++;
    if (now) {
      if (this.pending !== null) clearTimeout(this.pending);
      this.pending = null;
      this.notify();
      return;
    }
    if (this.pending !== null) return;
    this.pending = setTimeout(() => {
      this.pending = null;
      this.notify();
    }, NOTIFY_MS);
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener();
  }
}

/** The program's one log. */
export const aiDebugLog = new AiDebugLog();

const KIND_TAGS: Readonly<Record<AiDebugKind, string>> = {
  user: "用户",
  round: "轮",
  reply: "回复",
  reasoning: "思考",
  tool_call: "调用",
  tool_result: "结果",
  usage: "用量",
  nudge: "催促",
  error: "错误",
  info: "信息",
};

export function aiDebugTag(kind: AiDebugKind): string {
  return KIND_TAGS[kind];
}

const two = (n: number) => String(n).padStart(2, "0");

/** Local time as 09:05:07.042. */
export function formatDebugTime(t: number): string {
  const d = new Date(t);
  return `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}.${String(d.getMilliseconds()).padStart(3, "0")}`;
}

/** The copy text of the log: one line per entry. */
export function debugLogText(entries: readonly AiDebugEntry[]): string {
  return entries
    .map((e) => {
      const round = e.kind === "round" || e.kind === "user" ? "" : " #" + (e.round + 1);
      return "[" + formatDebugTime(e.t) + "] " + KIND_TAGS[e.kind] + round + " " + e.text;
    })
    .join("\n");
}
