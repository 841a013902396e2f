/**
 * Events sent by the window shell to the page.
 *
 * The shell dispatches "bw:ipc-event" on the top document with a JSON text
 * {"event": name, "id": listenerId, "payload": any}; the shell only sends
 * events that some page listener asked for through "plugin:event|listen".
 *
 * API:
 *   listen<T>(event, handler): Promise<UnlistenFn>
 *     handler gets {event, id, payload}. Resolves once the shell has recorded
 *     the subscription; the returned function removes it.
 *   emit(event, payload?): Promise<void>  -- delivered back to the page's listeners
 *   DRAG_DROP: the window's file-drop event; payload {paths: string[], position: {x, y}}.
 *     Dropped files never load as pages: this event is the only way in.
 *   DRAG_ENTER, DRAG_LEAVE: files are held over the window / no longer are (a
 *     drop leaves first); payload {}.
 */
import { invoke } from "./invoke";

export const EVENT_EVENT = "bw:ipc-event";
export const DRAG_DROP = "bw://drag-drop";
export const DRAG_ENTER = "bw://drag-enter";
export const DRAG_LEAVE = "bw://drag-leave";

export interface ShellEvent<T> {
  event: string;
  id: number;
  payload: T;
}
export type EventCallback<T> = (event: ShellEvent<T>) => void;
export type UnlistenFn = () => void;

const handlers = new Map<number, { event: string; callback: EventCallback<unknown> }>();
let listeningOn: Document | null = null;

function onEvent(raw: Event): void {
  const detail = (raw as CustomEvent).detail;
  if (typeof detail !== "string") return;
  let message: { event: string; payload: unknown };
  try {
    message = JSON.parse(detail);
  } catch {
    return;
  }
  for (const [id, h] of handlers) {
    if (h.event === message.event) h.callback({ event: message.event, id, payload: message.payload });
  }
}

function ensureListening(): void {
  let doc: Document;
  try {
    doc = (window.top ?? window).document;
  } catch {
    return;
  }
  if (listeningOn === doc) return;
  doc.addEventListener(EVENT_EVENT, onEvent);
  listeningOn = doc;
}

export async function listen<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  ensureListening();
  const id = await invoke<number>("plugin:event|listen", { event });
  handlers.set(id, { event, callback: handler as EventCallback<unknown> });
  return () => {
    handlers.delete(id);
    invoke("plugin:event|unlisten", { event, eventId: id }).catch(() => {});
  };
}

export async function emit(event: string, payload?: unknown): Promise<void> {
  ensureListening();
  await invoke("plugin:event|emit", { event, payload: payload ?? null });
}
