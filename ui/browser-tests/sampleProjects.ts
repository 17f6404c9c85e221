// Projects drawn by the browser suite, beside the built-in templates: every
// gate symbol and event shape, conditions, triggers, blocks, floating FDEP
// gates, the layout modes and the label modes.
import { instantiateTemplate, templateList } from "../document/projectTemplates";
import { basic, gate, leaf, project, top } from "../document/testing/projectBuilder";
import type { Project } from "../document/treeModel";
import type { TreeSvgOptions } from "../drawing/treeSvg";

export interface Sample {
  name: string;
  project: Project;
  options: TreeSvgOptions;
}

const dynamic = project(
  [
    top("T", "or", ["M1", "M2", "M3", "M4"], { label: "系统失效" }),
    gate("M1", "pand", ["X1", "X2"], { label: "主泵先于备泵失效" }),
    gate("M2", "seq", ["X3", "X4"], { label: "顺序失效" }),
    gate("M3", "spare", ["X5", "X6"], { label: "供电备份失效" }),
    gate("M4", { type: "vote", k: 2 }, ["X7", "X8", "X9"], { label: "三取二传感器失效" }),
    basic("X1", { label: "主泵失效" }),
    basic("X2", { label: "备泵失效" }),
    basic("X3", { label: "阀门卡滞" }),
    basic("X4", { label: "管线破裂" }),
    basic("X5", { label: "市电中断" }),
    basic("X6", { label: "柴油机失效", dormancy: 0.1 }),
    basic("X7", { label: "传感器A" }),
    basic("X8", { label: "传感器B" }),
    basic("X9", { label: "传感器C" }),
    gate("F1", "fdep", ["X10", "X1", "X2"], { trigger: "X10", label: "共因停电" }),
    basic("X10", { label: "厂用电丧失" }),
  ],
  { floatingRoots: { F1: { x: 1300, y: 0 } } },
);

const shapes = project(
  [
    top("T", "inhibit", ["M1", "C1"], { condition: "C1", label: "储罐超压破裂" }),
    gate("M1", "and", ["M2", "D1", "H1", "X3"], { label: "压力失控且未泄放" }),
    gate("M2", "or", ["X1", "X2"], { label: "进料过量" }),
    leaf("conditional", "C1", { label: "罐内存有介质" }),
    leaf("undeveloped", "D1", { label: "安全阀失效" }),
    leaf("house", "H1", { label: "检修状态", state: true }),
    basic("X1", { label: "调节阀故障全开" }),
    basic("X2", { label: "操作人员误操作导致进料阀门长时间保持开启状态" }),
    basic("X3", { label: "报警失效", radius: 40 }),
  ],
  { breaks: { M2: { x: 620, y: 0, n: 1 } } },
);

const double = project(
  [
    top("T", "or", ["X1", "X2", "X3", "X4", "X5", "X6", "M1"], { label: "机械伤害" }),
    gate("M1", "and", ["X7", "X8"], { label: "防护缺失" }),
    ...["皮带卷入", "齿轮啮合", "冲头下落", "飞溅物", "刀具断裂", "工件甩出", "护罩拆除", "联锁旁路"].map((label, i) => basic(`X${i + 1}`, { label })),
  ],
  { layoutMode: "double", nodeSize: "wide" },
);

const FIXED_TIME = "2026-01-01T00:00:00.000Z";

export const samples: Sample[] = [
  ...templateList().map(({ id }) => ({
    name: `template-${id}`,
    project: instantiateTemplate(id, FIXED_TIME),
    options: {},
  })),
  { name: "template-fire-in-circle", project: instantiateTemplate("fire", FIXED_TIME), options: { nameInCircle: true } },
  { name: "dynamic-merged", project: dynamic, options: {} },
  { name: "dynamic-ids", project: dynamic, options: { labelMode: "id", caption: "图 2 动态门（编号）" } },
  { name: "shapes-merged", project: shapes, options: {} },
  { name: "shapes-main", project: shapes, options: { scope: "main", caption: "图 3 主图" } },
  { name: "shapes-block", project: shapes, options: { scope: { blockId: "M2" } } },
  { name: "double-in-circle", project: double, options: { nameInCircle: true } },
];
