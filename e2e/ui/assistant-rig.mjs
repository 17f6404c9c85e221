// The program with the loopback AI server, for the assistant's suites: the
// program's requests go straight to the server (proxy variables dropped),
// and the page has its stores and the assistant ready.
import { AiServer } from "../host/ai-server.mjs";
import { Driver, ready, waitFor } from "../host/webdriver.mjs";
import { wrapper } from "../host/rig.mjs";
import { inPage } from "./page-rig.mjs";

export async function startAssistantRig() {
  const server = await AiServer.start();
  for (const name of Object.keys(process.env)) {
    if (/^(http|https|all|no)_proxy$/i.test(name)) delete process.env[name];
  }
  const driver = await Driver.start();
  const session = await driver.session([], wrapper);
  await ready(session);
  await waitFor(() => inPage(session, () => typeof __kolveStores === "object" && typeof __kolveAssistant === "object"), { what: "the stores" });
  return {
    server,
    driver,
    session,
    async stop() {
      await session.close();
      await driver.stop();
      await server.stop();
    },
  };
}
