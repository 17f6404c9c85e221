// Text that may go into an XML 1.0 document (xlsx and docx parts).

// C0 controls other than tab, line feed and carriage return, the two
// non-characters U+FFFE / U+FFFF, and surrogates that are not part of a pair.
// eslint-disable-next-line no-control-regex
const XML_FORBIDDEN = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\ufffe\uffff]|[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g;

/** The text without the characters that XML 1.0 forbids. */
export function xmlSafe(text: string): string {
  return text.replace(XML_FORBIDDEN, "");
}
