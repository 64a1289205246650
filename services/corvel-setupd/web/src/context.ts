import { createContext, useContext, useSyncExternalStore } from "react";
import type { Api, TokenStore } from "./client";

export interface Installer {
  api: Api;
  tokens: TokenStore;
}

export const InstallerContext = createContext<Installer | null>(null);

export function useInstaller(): Installer {
  const installer = useContext(InstallerContext);
  if (!installer) throw new Error("the page is drawn outside its installer context");
  return installer;
}

/** The held token; the page draws again whenever it changes. */
export function useToken(): string | null {
  const { tokens } = useInstaller();
  return useSyncExternalStore(tokens.subscribe, tokens.get);
}
