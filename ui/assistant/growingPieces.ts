// The pieces of a reply that grows at its end (a reply streaming in), kept
// up to date at the cost of what arrived: the blocks that later text can no
// longer change are settled once and gathered into pieces once; only the
// text from the last two blocks on is scanned again with each addition.
// At every point the pieces are those `markdownPieces` gives for the whole
// text so far.
import { carriedText, gatherBlocks, isDefinitionBlock, scanMarkdownBlocks, withDefinitions } from "./markdownBlocks";

export class GrowingPieces {
  /** Pieces that later text cannot change (definitions not yet carried into them). */
  private readonly done: string[] = [];
  /** The settled blocks gathered after the last done piece. */
  private gathered = "";
  private readonly definitions: string[] = [];
  /** The text from the first block that may still change. */
  private tail = "";
  private tailBlocks: string[] = [];
  /** The done pieces with the definitions carried, for `carried`. */
  private shown: string[] = [];
  private shownCarried = "";

  /** Adds text at the end of the reply. */
  append(text: string): void {
    if (text === "") return;
    this.tail += text;
    const blocks = scanMarkdownBlocks(this.tail);
    // The last block may still grow or take in indented lines that follow;
    // the one before it stays open too, so nothing settled ever depends on a
    // line still being written. The blocks before those two are settled.
    const keep = Math.max(0, blocks.length - 2);
    if (keep > 0) {
      const settled: string[] = [];
      for (const b of blocks.slice(0, keep)) {
        if (isDefinitionBlock(b.text)) this.definitions.push(b.text);
        else settled.push(b.text);
      }
      this.gathered = gatherBlocks(settled, this.done, this.gathered);
      this.tail = this.tail.slice(blocks[keep].start);
    }
    this.tailBlocks = blocks.slice(keep).map((b) => b.text);
  }

  /** The pieces of the text so far. */
  pieces(): string[] {
    const definitions = [...this.definitions];
    const open: string[] = [];
    for (const b of this.tailBlocks) {
      if (isDefinitionBlock(b)) definitions.push(b);
      else open.push(b);
    }
    const rest: string[] = [];
    const last = gatherBlocks(open, rest, this.gathered);
    if (last !== "") rest.push(last);
    const carried = carriedText(definitions);
    if (carried !== this.shownCarried || this.shown.length !== this.done.length) {
      if (carried !== this.shownCarried) this.shown = [];
      for (let i = this.shown.length; i < this.done.length; i++) this.shown.push(withDefinitions(this.done[i], carried));
      this.shownCarried = carried;
    }
    return [...this.shown, ...rest.map((p) => withDefinitions(p, carried))];
  }
}
