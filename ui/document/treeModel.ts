// The project model: types, structure queries, node ids and the pure editing
// operations. Every operation returns its input itself when nothing changes.
export * from "./projectModel";
export * from "./treeQueries";
export * from "./nodeIds";
export * from "./nodeEdits";
export * from "./idRenames";
export * from "./structureEdits";
