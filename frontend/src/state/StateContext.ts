import { createContext, useContext } from "react";
import type { BackendAnswer } from "../core/backend";
import type { AppVersion, UiSettings } from "../core/globals";

// The shared state every view reads; each value has its setter beside it.
export interface StateProps {
  isDebug: boolean | null;
  platform: string | null;
  uiConfig: UiSettings;
  parsedPaths: unknown[];
  setParsedPaths: (value: unknown[]) => void;
  supportedFileFunctions: BackendAnswer;
  setSupportedFileFunctions: (value: unknown) => void;
  selectedFileFunctionName: string;
  setSelectedFileFunctionName: (value: string) => void;
  isNoticeInstallNewApp: boolean;
  setIsNoticeInstallNewApp: (value: boolean) => void;
  pathOfFileView: string;
  setPathOfFileView: (value: string) => void;
  selectedTaskId: string | null;
  setSelectedTaskId: (value: string | null) => void;
  showTaskResult: boolean;
  setShowTaskResult: (value: boolean) => void;
  showModalZerth: boolean;
  setShowModalZerth: (value: boolean) => void;
  showModalZerthFinder: boolean;
  setShowModalZerthFinder: (value: boolean) => void;
  appVersion: AppVersion;
  T: (key: string, args?: unknown[], split?: boolean) => string;
  get_lang: () => string;
  updateAppVersion: (key: string, value: unknown) => void;
  updateUiConfigItems: (items: Record<string, unknown>) => void;
  updateZerthConfigItems: (items: Record<string, unknown>) => void;
}

export const StateContext = createContext<{ passingProps: StateProps } | null>(null);

export function useStateProps(): StateProps {
  const value = useContext(StateContext);
  if (!value) throw new Error("StateContext is missing");
  return value.passingProps;
}
