// The assistant's tools in one place: schemas and labels, the editing tools,
// the read-only tools, and how a turn runs a call against a document.
export * from "./toolTypes";
export * from "./toolSchemas";
export * from "./toolRunner";
