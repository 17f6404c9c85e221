// A reply cut into pieces that are parsed and drawn one at a time, so no
// reply of any size holds the page in one long task: pieces end at blank
// lines outside code fences and display formulas, and never before an
// indented line (the continuation of a list item). Link reference
// definitions are carried into every piece so references still resolve.

/** Past this many characters a reply is shown as plain text. */
export const MARKDOWN_LIMIT = 200_000;
/** A piece longer than this (one huge paragraph or table) is shown as plain text. */
export const BLOCK_LIMIT = 12_000;
/** Pieces are gathered up to about this many characters: one fresh piece fits in a frame's drawing budget. */
export const PIECE_TARGET = 2_400;
/** How much of a plain-text reply each "显示更多" reveals. */
export const PLAIN_SLICE = 8_000;

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const DEFINITION = /^ {0,3}\[(?!\^)[^\]\n]+\]:\s*\S/;

interface Fence {
  char: string;
  length: number;
}

/** A block of a Markdown text and the offset in that text where its first line begins. */
interface Block {
  text: string;
  start: number;
}

/**
 * The blocks of a Markdown text with their offsets. Every block begins in
 * the scanner's resting state (outside fences and formulas), so scanning
 * from a block's start gives the same blocks from there on.
 */
export function scanMarkdownBlocks(text: string): Block[] {
  const lines = text.split("\n");
  const blocks: Block[] = [];
  let current: string[] = [];
  let start = 0;
  let offset = 0;
  let fence: Fence | null = null;
  let math = false;
  const flush = () => {
    if (current.some((l) => l.trim() !== "")) blocks.push({ text: current.join("\n"), start });
    current = [];
  };
  const push = (line: string, at: number) => {
    if (current.length === 0) start = at;
    current.push(line);
  };
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    const at = offset;
    offset += line.length + 1;
    const open = FENCE.exec(line);
    if (fence) {
      if (open && open[1][0] === fence.char && open[1].length >= fence.length && line.trim() === open[1]) fence = null;
      push(line, at);
      continue;
    }
    if (open) {
      fence = { char: open[1][0], length: open[1].length };
      push(line, at);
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
    push(line, at);
  }
  flush();
  return blocks;
}

/** The blocks of a Markdown text: cut at blank lines where a cut changes nothing. */
export function splitMarkdownBlocks(text: string): string[] {
  return scanMarkdownBlocks(text).map((b) => b.text);
}

/** Whether a block holds link reference definitions only (they are carried into every piece). */
export function isDefinitionBlock(block: string): boolean {
  return block.split("\n").every((l) => l.trim() === "" || DEFINITION.test(l));
}

/** Gathers blocks into pieces of about `PIECE_TARGET` characters: `pieces` gets the full ones, the last is returned. */
export function gatherBlocks(blocks: readonly string[], pieces: string[], gathered: string): string {
  for (const block of blocks) {
    if (gathered !== "" && gathered.length + block.length > PIECE_TARGET) {
      pieces.push(gathered);
      gathered = "";
    }
    gathered = gathered === "" ? block : gathered + "\n\n" + block;
  }
  return gathered;
}

/** A piece with the reply's link definitions carried along (not a piece drawn as plain text). */
export function withDefinitions(piece: string, carried: string): string {
  return carried === "" || piece.length > BLOCK_LIMIT ? piece : piece + carried;
}

/** The text carried into every piece for the definitions. */
export function carriedText(definitions: readonly string[]): string {
  return definitions.length > 0 ? "\n\n" + definitions.join("\n") : "";
}

/** The pieces to draw: blocks gathered to about `PIECE_TARGET` characters, definitions carried along. */
export function markdownPieces(text: string): string[] {
  const blocks = splitMarkdownBlocks(text);
  const definitions = blocks.filter(isDefinitionBlock);
  const pieces: string[] = [];
  const last = gatherBlocks(
    blocks.filter((b) => !definitions.includes(b)),
    pieces,
    "",
  );
  if (last !== "") pieces.push(last);
  const carried = carriedText(definitions);
  return carried === "" ? pieces : pieces.map((p) => withDefinitions(p, carried));
}
