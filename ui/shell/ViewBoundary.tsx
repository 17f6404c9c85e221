// Keeps a failure inside one view: when the view throws while drawing, it is
// replaced by a short message with a way back, and the rest of the window and
// every open document stay as they were.
import { Component, type ErrorInfo, type ReactNode } from "react";
import { theme } from "../drawing/theme";

interface ViewBoundaryProps {
  /** The view's name as the user knows it, e.g. "画布". */
  name: string;
  /** The view is tried again whenever one of these changes (e.g. the document or its project). */
  resetKeys?: readonly unknown[];
  children?: ReactNode;
}

interface State {
  error: Error | null;
  keys: readonly unknown[] | undefined;
}

function sameKeys(a: readonly unknown[] | undefined, b: readonly unknown[] | undefined): boolean {
  if (!a || !b) return a === b;
  return a.length === b.length && a.every((v, i) => Object.is(v, b[i]));
}

export class ViewBoundary extends Component<ViewBoundaryProps, State> {
  state: State = { error: null, keys: this.props.resetKeys };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  static getDerivedStateFromProps(props: ViewBoundaryProps, state: State): Partial<State> | null {
    if (sameKeys(props.resetKeys, state.keys)) return null;
    return { keys: props.resetKeys, error: null };
  }

  componentDidCatch(error: Error, info: ErrorInfo): void {
    console.error(`view ${this.props.name} failed`, error, info.componentStack);
  }

  render(): ReactNode {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <div
        role="alert"
        data-view-error={this.props.name}
        style={{ padding: 16, fontSize: 12.5, color: theme.ink2, display: "flex", flexDirection: "column", gap: 8 }}
      >
        <div style={{ fontWeight: 600, color: theme.ink }}>{"「" + this.props.name + "」显示出错"}</div>
        <div>其他区域和已打开的文档不受影响；撤销上一步或切换标签页后会重新显示。</div>
        <div>
          <button type="button" onClick={() => this.setState({ error: null })}>
            重新显示
          </button>
        </div>
      </div>
    );
  }
}
