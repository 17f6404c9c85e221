import { installMockTransport } from "../platform/mock";
import { basic, project, top } from "../document/testing/projectBuilder";
import { CONCLUSION_CONVERSATION, requestAiConclusion, setConclusionChatService } from "../export/report/aiConclusion";
import { analysisOf } from "../results/testing";
import { useAiConfigStore } from "./aiConfig";
import { installConclusionService } from "./conclusionService";

afterEach(() => setConclusionChatService(null));

test("the report's conclusion is asked of the configured model through ai_chat", async () => {
  const mock = installMockTransport();
  mock.on("ai_chat", (args, send) => {
    send(args.on, { kind: "delta", text: "第一段结论。\n\n第二段结论。" });
    send(args.on, { kind: "done" });
    return null;
  });
  useAiConfigStore.setState({ provider: "deepseek", model: "deepseek-chat", baseUrl: "https://api.deepseek.com", sessionKeys: {} });
  installConclusionService();
  const p = project([top("T", "or", ["X1"]), basic("X1")]);
  const result = analysisOf();
  const paragraphs = await requestAiConclusion(p, result);
  expect(paragraphs).toEqual(["第一段结论。", "第二段结论。"]);
  const call = mock.calls.find((c) => c.cmd === "ai_chat")!;
  expect(call.args).toMatchObject({ docId: CONCLUSION_CONVERSATION, provider: "deepseek", model: "deepseek-chat" });
  expect(JSON.stringify(call.args)).not.toContain("sk-");
});
