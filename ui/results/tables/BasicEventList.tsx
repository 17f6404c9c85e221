// The leaves of the project with their input and the probability the analysis used.
import type { ReactElement } from "react";
import { formatProb } from "../../document/probFormat";
import type { Project } from "../../document/treeModel";
import { effectiveProb } from "../../document/nodeFacts";
import { eventListRows, type EventRow } from "./eventList";
import { NodeIdLabel } from "../resultLabels";
import { bodyCell, headCell, numberCell, tableStyle } from "./tableStyles";

function eventInputText(row: EventRow): string {
  if (row.probMode === "rate") return typeof row.rate === "number" ? "λ=" + row.rate.toExponential(1) : "—";
  return typeof row.prob === "number" ? "P=" + row.prob : "—";
}

export function BasicEventList({ project }: { project: Project }): ReactElement {
  const rows = eventListRows(project).filter((r) => r.isLeaf);
  return (
    <table style={tableStyle} data-testid="basic-event-list">
      <thead>
        <tr>
          <th style={headCell}>编号</th>
          <th style={headCell}>名称</th>
          <th style={headCell}>类型</th>
          <th style={headCell}>输入</th>
          <th style={{ ...headCell, textAlign: "right" }}>发生概率 q</th>
        </tr>
      </thead>
      <tbody>
        {rows.map((r) => {
          const q = effectiveProb(r.probMode, r.prob, r.rate, project.taskTime);
          return (
            <tr key={r.id}>
              <td style={bodyCell}>
                <NodeIdLabel id={r.id} />
              </td>
              <td style={bodyCell}>{r.label}</td>
              <td style={bodyCell}>{r.kindLabel}</td>
              <td style={{ ...bodyCell, fontFamily: "inherit" }}>{eventInputText(r)}</td>
              <td style={numberCell}>{q === null ? "—" : formatProb(q)}</td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}
