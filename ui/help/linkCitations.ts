// Citation marks such as [6] in a chapter become links to the reference list.
import { REFERENCE_ROW } from "./references";

export const CITATION_SCHEME = "kolve-ref:";

const FENCE = /^\s*```/;

/**
 * Each bracketed number of one or two digits that is not already a link
 * becomes "[n](kolve-ref:n)" when the table has it; code blocks and the rows
 * of the reference list stay as they are.
 */
export function linkCitations(text: string, has: (n: number) => boolean): string {
  let inFence = false;
  return text
    .split("\n")
    .map((line) => {
      if (FENCE.test(line)) {
        inFence = !inFence;
        return line;
      }
      if (inFence || REFERENCE_ROW.test(line)) return line;
      return line.replace(/\[(\d{1,2})\](?!\()/g, (mark, digits: string) => (has(Number(digits)) ? `[${mark}](${CITATION_SCHEME}${digits})` : mark));
    })
    .join("\n");
}
