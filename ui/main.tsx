// The page's entry: the stylesheet, the client library of the native host
// (which connects to the host's bridge by itself inside the program) and the
// application root.
import "./platform";
import "./editor/kolve.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App, startSession } from "./editor/App";
import { installThumbnails } from "./editor/thumbnails";
import { exposeStoresToAutomation } from "./editor/automationHooks";

installThumbnails();
exposeStoresToAutomation();
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
startSession();
