import { QueryClientProvider } from "@tanstack/react-query";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App, ErrorBoundary } from "./App";
import { makeApi, startTokens } from "./client";
import { InstallerContext } from "./context";
import { makeQueryClient } from "./queries";
import "./styles.css";

const tokens = startTokens();
const root = document.getElementById("root");
if (!root) throw new Error("index.html has no #root element");

createRoot(root).render(
  <StrictMode>
    <ErrorBoundary>
      <InstallerContext.Provider value={{ api: makeApi(tokens), tokens }}>
        <QueryClientProvider client={makeQueryClient()}>
          <App />
        </QueryClientProvider>
      </InstallerContext.Provider>
    </ErrorBoundary>
  </StrictMode>,
);
