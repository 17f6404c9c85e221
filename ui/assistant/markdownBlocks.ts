// A reply cut into pieces that are parsed and drawn one at a time, so no
// reply of any size holds the page in one long task: pieces end at blank
// lines outside code fences and display formulas, and never before an
// indented line (the continuation of a list item). Link reference
// definitions are carried into every piece so references still resolve.

/** Past this many characters a reply is shown as plain text. */
export const MARKDOWN_LIMIT = 200_000;
/** A piece longer than this (one huge paragraph or table) is shown as plain text. */
export const BLOCK_LIMIT = 12_000;
/** Pieces are gathered up to about this many characters. */
export const PIECE_TARGET = 4_000;
/** How much of a plain-text reply each "显示更多" reveals. */
export const PLAIN_SLICE = 8_000;

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const DEFINITION = /^ {0,3}\[(?!\^)[^\]\n]+\]:\s*\S/;

interface Fence {
  char: string;
  length: number;
}

/** The blocks of a Markdown text: cut at blank lines where a cut changes nothing. */
export function splitMarkdownBlocks(text: string): string[] {
  const lines = text.split("\n");
  const blocks: string[] = [];
  let current: string[] = [];
  let fence: Fence | null = null;
  let math = false;
  const flush = () => {
    if (current.some((l) => l.trim() !== "")) blocks.push(current.join("\n"));
    current = [];
  };
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    const open = FENCE.exec(line);
    if (fence) {
      if (open && open[1][0] === fence.char && open[1].length >= fence.length && line.trim() === open[1]) fence = null;
      current.push(line);
      continue;
    }
    if (open) {
      fence = { char: open[1][0], length: open[1].length };
      current.push(line);
      continue;
    }
    if (line.trim() === "$$") math = !math;
    if (!math && line.trim() === "" && current.length === 0) continue;
    if (!math && line.trim() === "") {
      let next = i + 1;
      while (next < lines.length && lines[next].trim() === "") next++;
      const following = lines[next];
      if (following === undefined || !/^\s/.test(following)) {
        flush();
        continue;
      }
    }
    current.push(line);
  }
  flush();
  return blocks;
}

/** The pieces to draw: blocks gathered to about `PIECE_TARGET` characters, definitions carried along. */
export function markdownPieces(text: string): string[] {
  const blocks = splitMarkdownBlocks(text);
  const definitions = blocks.filter((b) => b.split("\n").every((l) => l.trim() === "" || DEFINITION.test(l)));
  const carried = definitions.length > 0 ? "\n\n" + definitions.join("\n") : "";
  const pieces: string[] = [];
  let gathered = "";
  for (const block of blocks) {
    if (definitions.includes(block)) continue;
    if (gathered !== "" && gathered.length + block.length > PIECE_TARGET) {
      pieces.push(gathered);
      gathered = "";
    }
    gathered = gathered === "" ? block : gathered + "\n\n" + block;
  }
  if (gathered !== "") pieces.push(gathered);
  return carried === "" ? pieces : pieces.map((p) => (p.length > BLOCK_LIMIT ? p : p + carried));
}
