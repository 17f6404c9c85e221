// The part of a version's release notes the dialog shows: a manifest may
// carry megabytes of notes, and laying them all out holds the page for
// seconds each time the dialog opens.

/** Characters of the notes shown at most. */
export const NOTES_SHOWN = 20000;

interface ShownNotes {
  text: string;
  /** The notes were longer and end in a note saying so. */
  cut: boolean;
}

export function notesCutText(total: number): string {
  return `更新说明过长（共 ${total} 字），这里只显示前 ${NOTES_SHOWN} 字。`;
}

export function shownNotes(notes: string): ShownNotes {
  if (notes.length <= NOTES_SHOWN) return { text: notes, cut: false };
  // Never split a surrogate pair.
  let end = NOTES_SHOWN;
  const last = notes.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end -= 1;
  return { text: notes.slice(0, end), cut: true };
}
