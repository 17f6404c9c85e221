// "@" mentions of the composer: the query typed before the caret, its
// candidates from the document's nodes, and the chosen nodes.
import { useState, type RefObject } from "react";
import { useActiveDocSelect } from "../../shell/useActiveDocSelect";
import { mentionCandidates, mentionQueryAt, withoutMentionQuery, type Mention, type MentionQuery } from "./panelHelpers";

export function useComposerMentions(input: RefObject<HTMLTextAreaElement | null>, setText: (t: string) => void) {
  const [mentions, setMentions] = useState<readonly Mention[]>([]);
  const [query, setQuery] = useState<MentionQuery | null>(null);
  // the project is followed only while a query is open: an edit of the tree leaves the composer as it is
  const project = useActiveDocSelect((d) => (query ? (d?.project ?? null) : null));
  const candidates = query && project ? mentionCandidates(project, query.query) : [];

  const take = (text: string, node: Mention) => {
    if (!query) return;
    setMentions((list) => (list.some((m) => m.id === node.id) ? list : [...list, node]));
    setText(withoutMentionQuery(text, query));
    setQuery(null);
    input.current?.focus();
  };

  return {
    mentions,
    candidates,
    listOpen: query !== null && candidates.length > 0,
    /** After each change of the text, with the caret's position. */
    track: (text: string, caret: number) => setQuery(mentionQueryAt(text, caret)),
    take,
    close: () => setQuery(null),
    remove: (id: string) => setMentions((list) => list.filter((m) => m.id !== id)),
    clear: () => {
      setMentions([]);
      setQuery(null);
    },
  };
}
