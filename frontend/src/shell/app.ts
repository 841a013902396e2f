/**
 * Application facts from the window shell.
 *
 * API:
 *   getVersion(): Promise<string>       -- "0.7.3"
 *   getName(): Promise<string>          -- "Brambleway"
 *   getShellVersion(): Promise<string>  -- version of the web engine (WebKitGTK)
 */
import { invoke } from "./invoke";

export const getVersion = (): Promise<string> => invoke("plugin:app|version");
export const getName = (): Promise<string> => invoke("plugin:app|name");
export const getShellVersion = (): Promise<string> => invoke("plugin:app|shell_version");
