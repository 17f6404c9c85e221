// One drawn occurrence of a node: where the layout put it and what it stands for.
// Its own file, so that the layout and its cache can both name it.
export interface LayoutInstance {
  path: string[];
  nodeId: string;
  x: number;
  y: number;
  /** A stub whose subtree is drawn elsewhere or not at all. */
  transfer?: true;
  /** A reference to the node's own break block. */
  xfer?: "out";
}
