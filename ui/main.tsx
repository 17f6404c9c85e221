// The page's entry: the stylesheet, the client library of the native host
// (which connects to the host's bridge by itself inside the program) and the
// application root.
import "./platform";
import "./shell/kolve.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App, startSession } from "./shell/App";
import { installThumbnails } from "./drawing/thumbnails";
import { exposeStoresToAutomation } from "./shell/automationHooks";
import { installConclusionService } from "./assistant/conclusionService";
import { installProposals } from "./assistant/propose";

installThumbnails();
installConclusionService();
installProposals();
exposeStoresToAutomation();
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
startSession();
