// The composer of the AI panel: the selected node's chip, attached images and
// mentioned nodes, the text area with "@" mentions, the "+" menu, the "思考"
// switch, and send or stop.
import { useCallback, useRef, useState, type ClipboardEvent, type CSSProperties, type KeyboardEvent } from "react";
import { ArrowUp, Brain, FileText, Image as ImageIcon, Plus, Square, X } from "lucide-react";
import { theme, MONO_FONT } from "../../drawing/theme";
import { nodeOf } from "../../document/projectModel";
import { useDocumentStore } from "../../document/documentStore";
import { useActiveDocSelect } from "../../shell/useActiveDocSelect";
import { isReasoningModel, useAiConfigStore } from "../aiConfig";
import { useChatStore } from "../chatStore";
import { composeMessage, isVisionModel, mentionChipText, MAX_IMAGES } from "./panelHelpers";
import { useComposerImages } from "./useComposerImages";
import { useComposerMentions } from "./useComposerMentions";
import { useOutsideClose } from "../useOutsideClose";
import { popupStyle } from "./cardStyles";

const chip: CSSProperties = {
  display: "inline-flex",
  alignItems: "center",
  gap: 4,
  maxWidth: "100%",
  height: 22,
  padding: "0 4px 0 8px",
  borderRadius: 11,
  background: theme.well,
  color: theme.ink2,
  fontSize: 11.5,
};

const chipClose: CSSProperties = { border: "none", background: "transparent", color: theme.ink3, cursor: "pointer", padding: 0, display: "inline-flex" };

const roundButton = (on: boolean, enabled = true): CSSProperties => ({
  width: 30,
  height: 30,
  flex: "none",
  borderRadius: "50%",
  border: "none",
  background: on ? theme.brand : theme.well,
  color: on ? "#fff" : theme.ink3,
  opacity: enabled ? 1 : 0.7,
  display: "inline-flex",
  alignItems: "center",
  justifyContent: "center",
  cursor: enabled ? "pointer" : "default",
});

const menuItem = (enabled: boolean): CSSProperties => ({
  width: "100%",
  height: 30,
  padding: "0 10px",
  display: "flex",
  alignItems: "center",
  gap: 8,
  border: "none",
  borderRadius: 6,
  background: "transparent",
  color: enabled ? theme.ink : theme.ink3,
  fontSize: 12.5,
  fontFamily: "inherit",
  cursor: enabled ? "pointer" : "default",
  textAlign: "left",
});

/** The selected node's id and name: an edit elsewhere in the project leaves the chip as it is. */
function useSelectedNode(): { id: string; label: string } | null {
  const id = useActiveDocSelect((d) => {
    const path = d?.selectedPath;
    return path && path.length > 0 ? path[path.length - 1] : null;
  });
  const label = useActiveDocSelect((d) => (d && id ? (nodeOf(d.project, id)?.label ?? null) : null));
  return id !== null && label !== null ? { id, label } : null;
}

function SelectionChip() {
  const node = useSelectedNode();
  if (!node) return null;
  return (
    <div style={{ marginBottom: 6 }}>
      <span data-selection-chip="" style={{ ...chip, background: theme.accentSoft, color: theme.accent }}>
        <span style={{ overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{"▸ 当前：" + node.id + "「" + node.label + "」"}</span>
        <button type="button" aria-label="取消选中" style={{ ...chipClose, color: theme.accent }} onClick={() => useDocumentStore.getState().selectPath(null)}>
          <X size={12} />
        </button>
      </span>
    </div>
  );
}

export function Composer({ docId, onSent }: { docId: string; onSent: () => void }) {
  const model = useAiConfigStore((s) => s.model);
  const thinking = useAiConfigStore((s) => s.thinking);
  const streaming = useChatStore((s) => s.streaming[docId] === true);
  const [text, setText] = useState("");
  const [plusOpen, setPlusOpen] = useState(false);
  const input = useRef<HTMLTextAreaElement>(null);
  const picker = useRef<HTMLInputElement>(null);
  const plusBox = useRef<HTMLDivElement>(null);
  useOutsideClose(
    plusBox,
    plusOpen,
    useCallback(() => setPlusOpen(false), []),
  );
  const images = useComposerImages();
  const mentions = useComposerMentions(input, setText);
  const vision = isVisionModel(model);
  const reasoning = isReasoningModel(model);
  const canAttach = vision && images.images.length < MAX_IMAGES;
  const canSend = !streaming && (text.trim() !== "" || images.images.length > 0 || mentions.mentions.length > 0);

  const send = () => {
    if (!canSend) return;
    const message = composeMessage(text, mentions.mentions);
    const attached = [...images.images];
    setText("");
    images.clear();
    mentions.clear();
    onSent();
    void useChatStore.getState().sendAgent(docId, message, reasoning && thinking, attached);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.nativeEvent.isComposing) return;
    if (mentions.listOpen) {
      if (e.key === "Enter" || e.key === "Tab") {
        e.preventDefault();
        mentions.take(text, mentions.candidates[0]);
        return;
      }
      if (e.key === "Escape") {
        e.preventDefault();
        mentions.close();
        return;
      }
    }
    if (e.key === "Enter" && !e.shiftKey) {
      e.preventDefault();
      send();
    }
  };

  const onPaste = (e: ClipboardEvent<HTMLTextAreaElement>) => {
    const files = [...(e.clipboardData?.files ?? [])].filter((f) => f.type.startsWith("image/"));
    if (files.length === 0) return;
    e.preventDefault();
    if (vision) images.addFiles(files);
  };

  return (
    <div data-composer="" style={{ flex: "none", borderTop: `1px solid ${theme.hairline}`, padding: "8px 12px 10px", position: "relative" }}>
      <SelectionChip />
      {images.images.length > 0 || mentions.mentions.length > 0 ? (
        <div style={{ display: "flex", flexWrap: "wrap", gap: 6, marginBottom: 6, alignItems: "center" }}>
          {images.images.map((src, i) => (
            <span key={i} data-attached-image="" style={{ position: "relative", width: 48, height: 48, flex: "none" }}>
              <img src={src} alt="" style={{ width: 48, height: 48, objectFit: "cover", borderRadius: 6, border: `1px solid ${theme.line}` }} />
              <button
                type="button"
                aria-label="移除图片"
                onClick={() => images.remove(i)}
                style={{
                  position: "absolute",
                  top: -5,
                  right: -5,
                  width: 16,
                  height: 16,
                  borderRadius: "50%",
                  border: "none",
                  background: theme.ink,
                  color: "#fff",
                  cursor: "pointer",
                  padding: 0,
                  display: "inline-flex",
                  alignItems: "center",
                  justifyContent: "center",
                }}
              >
                <X size={10} />
              </button>
            </span>
          ))}
          {mentions.mentions.map((m) => (
            <span key={m.id} data-mention-chip={m.id} style={chip}>
              <span style={{ overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{"@" + mentionChipText(m)}</span>
              <button type="button" aria-label={"移除 " + m.id} style={chipClose} onClick={() => mentions.remove(m.id)}>
                <X size={12} />
              </button>
            </span>
          ))}
        </div>
      ) : null}
      {mentions.listOpen ? (
        <div role="listbox" aria-label="提及节点" style={{ ...popupStyle, left: 12, right: 12, bottom: "100%", marginBottom: 4, zIndex: 20, borderRadius: 8 }}>
          {mentions.candidates.map((c, i) => (
            <button
              key={c.id}
              type="button"
              role="option"
              aria-selected={i === 0}
              className="kolve-ghost-btn"
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => mentions.take(text, c)}
              style={{ ...menuItem(true), height: 26, background: i === 0 ? theme.panel : "transparent" }}
            >
              <span style={{ fontFamily: MONO_FONT, color: theme.ink2 }}>{c.id}</span>
              <span style={{ color: theme.ink3, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{c.label}</span>
            </button>
          ))}
        </div>
      ) : null}
      <div style={{ border: `1px solid ${theme.line}`, borderRadius: 12, background: "#fff", padding: "6px 8px" }}>
        <textarea
          ref={input}
          aria-label="消息"
          rows={2}
          value={text}
          placeholder="描述系统让我生成事故树，或问关于当前这棵树的问题…"
          onChange={(e) => {
            setText(e.target.value);
            mentions.track(e.target.value, e.target.selectionStart ?? e.target.value.length);
          }}
          onKeyDown={onKeyDown}
          onPaste={onPaste}
          style={{
            width: "100%",
            border: "none",
            outline: "none",
            resize: "none",
            font: "inherit",
            fontSize: 13,
            lineHeight: 1.55,
            color: theme.ink,
            background: "transparent",
            padding: "2px 2px",
          }}
        />
        <div style={{ display: "flex", alignItems: "center", gap: 6 }}>
          <div ref={plusBox} style={{ position: "relative", display: "inline-flex" }}>
            <button
              type="button"
              aria-label="添加内容"
              title="添加内容"
              aria-expanded={plusOpen}
              onClick={() => setPlusOpen(!plusOpen)}
              style={roundButton(false)}
            >
              <Plus size={15} />
            </button>
            {plusOpen ? (
              <div role="menu" style={{ ...popupStyle, left: 0, bottom: 36, zIndex: 20, width: 200 }}>
                <button
                  type="button"
                  role="menuitem"
                  disabled={!canAttach}
                  title={vision ? undefined : "当前模型不支持图片，请切换到支持视觉的模型"}
                  className={canAttach ? "kolve-ghost-btn" : undefined}
                  style={menuItem(canAttach)}
                  onClick={() => {
                    setPlusOpen(false);
                    picker.current?.click();
                  }}
                >
                  <ImageIcon size={14} />
                  上传图片
                </button>
                <button type="button" role="menuitem" disabled style={menuItem(false)}>
                  <FileText size={14} />
                  上传文档
                  <span style={{ marginLeft: "auto", fontSize: 11, color: theme.ink3 }}>即将支持</span>
                </button>
              </div>
            ) : null}
          </div>
          <input
            ref={picker}
            type="file"
            accept="image/*"
            multiple
            hidden
            data-image-picker=""
            onChange={(e) => {
              images.addFiles([...(e.target.files ?? [])]);
              e.target.value = "";
            }}
          />
          {reasoning ? (
            <button
              type="button"
              aria-label="深度思考"
              aria-pressed={thinking}
              title="深度思考"
              onClick={() => useAiConfigStore.getState().setThinking(!thinking)}
              style={{
                height: 26,
                padding: "0 9px",
                display: "inline-flex",
                alignItems: "center",
                gap: 4,
                borderRadius: 13,
                border: `1px solid ${thinking ? theme.accent : theme.line}`,
                background: thinking ? theme.accentSoft : "#fff",
                color: thinking ? theme.accent : theme.ink3,
                fontSize: 12,
                fontFamily: "inherit",
                cursor: "pointer",
              }}
            >
              <Brain size={13} />
              思考
            </button>
          ) : null}
          <span style={{ flex: 1 }} />
          {streaming ? (
            <button
              type="button"
              aria-label="停止"
              title="停止"
              className="kolve-breathe"
              onClick={() => useChatStore.getState().stop(docId)}
              style={roundButton(true)}
            >
              <Square size={12} fill="#fff" />
            </button>
          ) : (
            <button type="button" aria-label="发送" title="发送" disabled={!canSend} onClick={send} style={roundButton(canSend, canSend)}>
              <ArrowUp size={16} />
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
