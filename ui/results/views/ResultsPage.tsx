// The full analysis report of the active document: titled sections with a
// table of contents that follows scrolling, tab-separated copies of each
// section, and the step-by-step derivations. The page opens with its nav,
// then draws the hero and one section per commit, top to bottom, so that no
// frame lays out and draws the whole page at once (the first opening in a run
// also runs the page's code for the first time).
import { memo, useCallback, useEffect, useEffectEvent, useRef, useState, type CSSProperties, type ReactElement, type ReactNode } from "react";
import { Check, ChevronDown, ChevronRight, Copy } from "lucide-react";
import { analysisCacheKey } from "../../document/analysisRequest";
import { hasRateEvents } from "../../document/treeClassify";
import { useDocumentStore, type DocState } from "../../document/documentStore";
import type { TreeAnalysis } from "../../document/engineTypes";
import type { Project } from "../../document/treeModel";
import { theme } from "../../drawing/theme";
import { useActiveDoc, useActiveDocId } from "../../shell/useActiveDoc";
import { CurveChart } from "../charts/CurveChart";
import { DensityChart } from "../charts/DensityChart";
import { TermHelp } from "../derivations/formulas";
import { cutSequencesGaveUpText, isDynamicResult, qualitativeRoad, SETS_NOT_COMPUTED } from "../resultHelpers";
import { copyText } from "../clipboard";
import { DerivationButton, DerivationDialog } from "../derivations/DerivationBoard";
import type { Derivation } from "../derivations/derivationModel";
import { OverviewHero } from "./OverviewHero";
import { SetList } from "../tables/SetList";
import { CutSequenceTable } from "../tables/CutSequenceTable";
import { ProcessStateView } from "./ProcessStateView";
import { ImportanceTable } from "../tables/ImportanceTable";
import { NodeProbabilityTable } from "../tables/NodeProbabilityTable";
import { BasicEventList } from "../tables/BasicEventList";
import { resultsSections, type SectionId, type SectionSpec } from "./resultsSections";
import { sectionToTsv } from "../tables/sectionToTsv";
import { SECTION_ATTRIBUTE, useScrollSpy } from "./useScrollSpy";
import { useResultDerivations, type DerivationBuilder, type ResultDerivations } from "../derivations/useResultDerivations";
import { COPIED_MS } from "../useCopiedFlag";
import { useStagedCount } from "../useStagedCount";
import { TableStaging } from "../tables/useStagedRows";
import { CancelAnalysisButton } from "./CancelAnalysisButton";

const NAV_SCROLL_MS = 900;
/** The narrowest card whose tables show every column whole (the importance table's six columns need about 520 px). */
const CARD_MIN_WIDTH = 560;

const cardFrame: CSSProperties = { border: `1px solid ${theme.line}`, borderRadius: 11, padding: "13px 15px" };

const primaryButton: CSSProperties = {
  height: 32,
  padding: "0 16px",
  borderRadius: 8,
  border: "none",
  background: theme.accent,
  color: "#fff",
  fontSize: 13,
  fontWeight: 600,
  cursor: "pointer",
};

function NoResult({ doc }: { doc: DocState }): ReactElement {
  const compute = () => void useDocumentStore.getState().compute();
  let body: ReactNode;
  if (doc.computing) {
    body = (
      <>
        <span
          className="kolve-spin"
          style={{ width: 16, height: 16, borderRadius: "50%", border: `2px solid ${theme.line}`, borderTopColor: theme.accent, display: "inline-block" }}
        />
        <span>正在计算…（动态树按状态空间求解，规模大时可能需要数秒）</span>
        <CancelAnalysisButton />
      </>
    );
  } else if (doc.computeError) {
    body = (
      <>
        <span style={{ color: theme.warn, maxWidth: 460, textAlign: "center" }}>{doc.computeError.join("；")}</span>
        <button type="button" style={primaryButton} onClick={compute}>
          重新计算
        </button>
      </>
    );
  } else {
    body = (
      <>
        <span>尚未计算 —— 运行分析后，这里展示完整报告。</span>
        <button type="button" style={primaryButton} onClick={compute}>
          立即计算
        </button>
      </>
    );
  }
  return (
    <div
      data-testid="results-page"
      style={{
        height: "100%",
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        justifyContent: "center",
        gap: 14,
        fontSize: 13,
        color: theme.ink2,
      }}
    >
      {body}
    </div>
  );
}

function sectionDerivation(id: SectionId, d: ResultDerivations): DerivationBuilder | null {
  switch (id) {
    case "overview":
      return d.top;
    case "cutseq":
      return d.cutSequences;
    case "cutsets":
      return d.cutSets;
    case "importance":
      return d.importance;
    default:
      return null;
  }
}

/** A section's content; it draws again only when the result or the project changes (the charts and the state view follow the store themselves). */
const SectionBody = memo(function SectionBody({ id, result, project }: { id: SectionId; result: TreeAnalysis; project: Project }): ReactElement | null {
  switch (id) {
    case "curve":
      return (
        <div style={{ height: 260 }}>
          <CurveChart />
        </div>
      );
    case "density":
      return (
        <div style={{ height: 260 }}>
          <DensityChart />
        </div>
      );
    case "cutseq":
      if (qualitativeRoad(project, result) === "sampled")
        return (
          <div style={{ fontSize: 12.5, color: theme.ink3 }} data-sets-not-computed="">
            {SETS_NOT_COMPUTED}；需要割集与径集时请改用精确求解。
          </div>
        );
      return (
        <>
          <CutSequenceTable
            sequences={result.min_cut_sequences}
            approximate={result.cut_sequences_approximate}
            gaveUpText={cutSequencesGaveUpText(result)}
            hasQuantitative={!!result.quantitative}
            term="cutSeq"
          />
          <SetList title="最小径集" sets={result.min_path_sets} term="pathSet" />
          {result.min_path_sets.length > 0 && <div style={{ fontSize: 11.5, color: theme.ink3 }}>预防顶事件与顺序无关，故径集不排序。</div>}
        </>
      );
    case "ctmc":
      return <ProcessStateView />;
    case "cutsets":
      return (
        <>
          <SetList title="最小割集" sets={result.min_cut_sets} probabilities={result.quantitative?.cut_set_probability} term="cutSet" />
          <SetList title="最小径集" sets={result.min_path_sets} term="pathSet" />
        </>
      );
    case "importance":
      return <ImportanceTable result={result} />;
    case "nodeprob":
      return <NodeProbabilityTable result={result} project={project} />;
    case "events":
      return <BasicEventList project={project} />;
    default:
      return null;
  }
});

function CopyButton({ copied, onCopy }: { copied: boolean; onCopy: () => void }): ReactElement {
  return (
    <button
      type="button"
      title="复制本节表格（TSV，可粘 Excel）"
      aria-label="复制本节表格"
      onClick={onCopy}
      style={{
        width: 26,
        height: 24,
        padding: 0,
        border: "none",
        borderRadius: 6,
        background: "transparent",
        color: copied ? theme.ok : theme.ink2,
        cursor: "pointer",
        display: "inline-grid",
        placeItems: "center",
      }}
    >
      {copied ? <Check size={14} /> : <Copy size={14} />}
    </button>
  );
}

export function ResultsPage(): ReactElement | null {
  const doc = useActiveDoc();
  const docId = useActiveDocId();
  const [active, setActive] = useState<string>("overview");
  const [copiedId, setCopiedId] = useState<string | null>(null);
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(() => new Set(["events"]));
  const [open, setOpen] = useState<Derivation | null>(null);
  const content = useRef<HTMLDivElement>(null);
  // long tables still drawing their rows
  const [growingTables, setGrowingTables] = useState(0);
  const onTableStaging = useCallback((change: number) => setGrowingTables((n) => n + change), []);
  const copyTimer = useRef<number | null>(null);

  const project = doc?.project;
  const result = doc?.result ?? null;
  const dynamic = !!project && isDynamicResult(project, result);
  const timed = dynamic || (!!project && hasRateEvents(project));
  const key = project ? analysisCacheKey(project) : "";
  const processCurrent = !!doc && doc.processKey === key;
  const derivations = useResultDerivations(result, project, dynamic, doc?.process ?? null, processCurrent);
  const topDerivation = derivations?.top ?? null;
  // one function per derivation, so the hero draws again only when it changes
  const openTop = useCallback(() => {
    if (topDerivation) setOpen(topDerivation());
  }, [topDerivation]);
  const sections = result ? resultsSections({ dynamic, timed }) : [];
  // the nav and the sections' frames come first, then the hero, then one section (head and body) per commit
  const drawn = useStagedCount(sections.length, result);
  const isDrawn = (id: SectionId) => sections.findIndex((s) => s.id === id) < drawn;

  // Asked again whenever the document, the key, the result's presence or the
  // road changes; whether the held process is current is read then, not reacted to.
  const askProcessIfStale = useEffectEvent(() => {
    if (result && dynamic && !processCurrent) void useDocumentStore.getState().computeProcess(docId, key);
  });
  const hasResult = !!result;
  useEffect(() => askProcessIfStale(), [docId, key, hasResult, dynamic]);
  useEffect(
    () => () => {
      if (copyTimer.current !== null) window.clearTimeout(copyTimer.current);
    },
    [],
  );

  // while a navigation click scrolls, the clicked section stays active (the last ones may never reach the top)
  const navigatingUntil = useRef(0);
  const onActive = useCallback((id: string) => {
    if (performance.now() >= navigatingUntil.current) setActive(id);
  }, []);
  useScrollSpy(
    content,
    sections.map((s) => s.id + (collapsed.has(s.id) ? ":c" : "")),
    onActive,
  );

  if (!doc) return null;
  if (!result || !derivations) return <NoResult doc={doc} />;

  const copySection = (id: string) => {
    const el = content.current?.querySelector(`[${SECTION_ATTRIBUTE}="${id}"] [data-section-body]`);
    if (el) void copyText(sectionToTsv(el));
    setCopiedId(id);
    if (copyTimer.current !== null) window.clearTimeout(copyTimer.current);
    copyTimer.current = window.setTimeout(() => setCopiedId(null), COPIED_MS);
  };

  const goTo = (id: string) => {
    setActive(id);
    navigatingUntil.current = performance.now() + NAV_SCROLL_MS;
    const scroll = () => {
      const root = content.current;
      const el = root?.querySelector(`[${SECTION_ATTRIBUTE}="${id}"]`);
      if (!root || !el) return;
      const top = el.getBoundingClientRect().top - root.getBoundingClientRect().top + root.scrollTop - 18;
      if (typeof root.scrollTo === "function") root.scrollTo({ top, behavior: "smooth" });
    };
    if (collapsed.has(id)) {
      setCollapsed((c) => new Set([...c].filter((x) => x !== id)));
      requestAnimationFrame(scroll);
    } else scroll();
  };

  const head = (s: SectionSpec) => {
    const derivation = sectionDerivation(s.id, derivations);
    return (
      <div style={{ display: "flex", alignItems: "center", gap: 4, marginBottom: 10 }}>
        <span style={{ fontWeight: 700, fontSize: 14, color: theme.ink }}>{s.label}</span>
        {s.term && <TermHelp term={s.term} />}
        <span style={{ flex: 1 }} />
        {derivation && <DerivationButton label={s.label + "演算过程"} onClick={() => setOpen(derivation())} />}
        {s.copyable && <CopyButton copied={copiedId === s.id} onCopy={() => copySection(s.id)} />}
      </div>
    );
  };

  const cards = sections.filter((s) => s.kind === "wide" || s.kind === "card");
  const folding = sections.filter((s) => s.kind === "collapsible");
  return (
    <div data-testid="results-page" style={{ height: "100%", display: "flex", minHeight: 0, background: "#fff" }}>
      <nav
        style={{
          width: 128,
          flex: "none",
          borderRight: `1px solid ${theme.hairline}`,
          padding: "16px 8px",
          display: "flex",
          flexDirection: "column",
          gap: 2,
          background: theme.panel,
        }}
      >
        {sections.map((s) => (
          <button
            key={s.id}
            type="button"
            data-nav={s.id}
            aria-current={active === s.id ? "true" : undefined}
            onClick={() => goTo(s.id)}
            style={{
              textAlign: "left",
              border: "none",
              borderRadius: 6,
              padding: "6px 10px",
              fontSize: 12.5,
              cursor: "pointer",
              background: active === s.id ? theme.accentSoft : "transparent",
              color: active === s.id ? theme.accent : theme.ink2,
              fontWeight: active === s.id ? 600 : 400,
            }}
          >
            {s.label}
          </button>
        ))}
        <CancelAnalysisButton style={{ marginTop: 10, alignSelf: "flex-start" }} />
      </nav>
      <div
        ref={content}
        data-testid="results-content"
        aria-busy={drawn < sections.length || growingTables > 0 ? "true" : undefined}
        style={{ flex: 1, minWidth: 0, overflow: "auto", padding: "18px 24px", opacity: doc.computing ? 0.5 : 1 }}
      >
        <TableStaging.Provider value={onTableStaging}>
          <section {...{ [SECTION_ATTRIBUTE]: "overview" }} style={{ marginBottom: 14 }}>
            {isDrawn("overview") && <OverviewHero result={result} project={doc.project} dynamic={dynamic} onOpenDerivation={topDerivation ? openTop : null} />}
          </section>
          {/* two cards side by side only where each gets the width its table needs; else one per row at full width */}
          <div style={{ display: "grid", gridTemplateColumns: `repeat(auto-fit, minmax(min(100%, ${CARD_MIN_WIDTH}px), 1fr))`, gap: 14 }}>
            {cards.map((s) => (
              <section
                key={s.id}
                {...{ [SECTION_ATTRIBUTE]: s.id }}
                style={{ gridColumn: s.kind === "wide" ? "1 / -1" : undefined, minWidth: 0, ...(isDrawn(s.id) ? cardFrame : undefined) }}
              >
                {isDrawn(s.id) && (
                  <>
                    {head(s)}
                    <div data-section-body="" style={{ overflowX: "auto" }}>
                      <SectionBody id={s.id} result={result} project={doc.project} />
                    </div>
                  </>
                )}
              </section>
            ))}
          </div>
          {folding.length > 0 && (
            <>
              <div style={{ display: "flex", alignItems: "center", gap: 10, margin: "22px 0 10px" }}>
                <span style={{ fontSize: 11, fontWeight: 700, letterSpacing: 2, color: theme.ink3 }}>输入数据</span>
                <span style={{ flex: 1, height: 1, background: theme.hairline }} />
              </div>
              {folding.map((s) => {
                const isCollapsed = collapsed.has(s.id);
                return (
                  <section key={s.id} {...{ [SECTION_ATTRIBUTE]: s.id }} style={{ marginBottom: 12 }}>
                    <div style={{ display: "flex", alignItems: "center" }}>
                      <button
                        type="button"
                        aria-expanded={!isCollapsed}
                        onClick={() => setCollapsed((c) => (c.has(s.id) ? new Set([...c].filter((x) => x !== s.id)) : new Set([...c, s.id])))}
                        style={{
                          display: "inline-flex",
                          alignItems: "center",
                          gap: 4,
                          border: "none",
                          background: "none",
                          padding: "4px 0",
                          fontSize: 14,
                          fontWeight: 700,
                          color: theme.ink,
                          cursor: "pointer",
                        }}
                      >
                        {isCollapsed ? <ChevronRight size={15} /> : <ChevronDown size={15} />}
                        {s.label}
                      </button>
                      <span style={{ flex: 1 }} />
                      {!isCollapsed && s.copyable && <CopyButton copied={copiedId === s.id} onCopy={() => copySection(s.id)} />}
                    </div>
                    {!isCollapsed && (
                      <div data-section-body="" style={{ marginTop: 8, overflowX: "auto", fontFamily: "inherit" }}>
                        {isDrawn(s.id) && <SectionBody id={s.id} result={result} project={doc.project} />}
                      </div>
                    )}
                  </section>
                );
              })}
            </>
          )}
          <div style={{ height: 40 }} />
        </TableStaging.Provider>
      </div>
      {open && <DerivationDialog derivation={open} onClose={() => setOpen(null)} />}
    </div>
  );
}
