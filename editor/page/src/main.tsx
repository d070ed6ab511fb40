import "@fontsource/jost/latin-400.css";
import "@fontsource/jost/latin-500.css";
import "@fontsource/red-hat-mono/latin-400.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import CssBaseline from "@mui/material/CssBaseline";
import { ThemeProvider } from "@mui/material/styles";
import { armInitHandshake } from "./host/InitHandshake";
import { createScriptCalls, installScriptCalls } from "./host/ScriptCalls";
import { installKeyForwarder } from "./host/KeyForwarder";
import { installZoomGuard } from "./host/ZoomGuard";
import { createPageHandlers, createPageServices } from "./PageServices";
import { App } from "./ui/App";
import { ErrorBoundary } from "./ui/ErrorBoundary";
import { PageContext } from "./ui/PageContext";
import { pageTheme } from "./ui/theme";

const FontWaitMs = 2500;
const VariantWaitMs = 2000;

// Start-up: the zoom guard and the key forwarder on the window, the stores and
// the functions the plug-in calls, the initial-state handshake, then the user
// interface once the fonts are ready (or after at most 2.5 s).
installZoomGuard(window);
const services = createPageServices(window);
installKeyForwarder(window, {
  hasHostBridge: services.bridge.hasHostBridge,
  forward: (event) => services.bridge.forwardHostKeyEvent(event),
});
installScriptCalls(window, createScriptCalls(createPageHandlers(services)));

if (services.bridge.hasHostBridge) {
  armInitHandshake({
    isInitialized: () => services.paramStore.getState().isInitialized,
    requestInit: () => services.bridge.requestInit(),
    log: console,
  });
}

function mount() {
  const root = document.getElementById("root");
  if (!root) throw new Error("root element not found");
  createRoot(root).render(
    <StrictMode>
      <ErrorBoundary>
        <PageContext.Provider value={services}>
          <ThemeProvider theme={pageTheme}>
            <CssBaseline />
            <App />
          </ThemeProvider>
        </PageContext.Provider>
      </ErrorBoundary>
    </StrictMode>,
  );
  setTimeout(() => services.variantStore.getState().markResolved(), VariantWaitMs);
  requestAnimationFrame(() => document.getElementById("splash")?.classList.add("hidden"));
}

const fontsReady = document.fonts?.ready ?? Promise.resolve();
Promise.race([fontsReady, new Promise((resolve) => setTimeout(resolve, FontWaitMs))]).then(mount);
