// The only door to the desktop side. The host injects `window.vespolin` before any page
// script runs; tests put a fake in its place. Nothing else in the page reads that global.

export interface FileFilter {
  name: string;
  extensions: string[];
}

interface HostBridge {
  invoke(name: string, args?: object): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  convertFileSrc(path: string): string;
}

declare global {
  interface Window {
    vespolin?: HostBridge;
  }
}

function bridge(): HostBridge {
  const host = window.vespolin;
  if (!host) throw new Error('デスクトップ側との接続がありません (window.vespolin が見つかりません)');
  return host;
}

/**
 * Calls a command or facility operation by name. Resolves with the reply; rejects with
 * whatever the host rejects with (a `{code, message}` object or a plain text).
 */
export function invoke(name: string, args: object): Promise<unknown> {
  try {
    return bridge().invoke(name, args);
  } catch (failure) {
    return Promise.reject(failure);
  }
}

/** Events the desktop side sends to the page. */
export type HostEvent = 'thumbnail:ready' | 'items:refreshed' | 'drag-drop' | 'window:close-requested';

/**
 * Starts hearing an event; resolves with the function that stops hearing it. Rejects when
 * the desktop side refuses the subscription.
 */
export async function listen<Payload>(event: HostEvent, handler: (payload: Payload) => void): Promise<() => void> {
  return bridge().listen(event, handler as (payload: unknown) => void);
}

/** The local-file URL of a file inside the open library's allowed folders. */
export function convertFileSrc(path: string): string {
  return bridge().convertFileSrc(path);
}

export type DesktopPlatform = 'mac' | 'windows' | 'linux';

/** The desktop system the page runs on, as the webview reports its platform text. */
export function desktopPlatform(): DesktopPlatform {
  const platform = navigator.platform;
  if (platform.includes('Mac')) return 'mac';
  if (platform.includes('Win')) return 'windows';
  return 'linux';
}

export interface MessageOptions {
  title?: string;
  kind?: 'info' | 'warning' | 'error';
}

/** The Yes/No question box: true only for Yes. */
export async function ask(message: string, options: MessageOptions = {}): Promise<boolean> {
  return (await invoke('dialog:ask', { message, ...options })) === true;
}

/** The display name of an application's desktop entry, or null for a file that is no entry. */
export async function desktopEntryName(path: string): Promise<string | null> {
  const name = await invoke('opener:app_name', { path });
  return typeof name === 'string' ? name : null;
}

/** Closes the window without asking the page again. */
export async function closeWindow(): Promise<void> {
  await invoke('window:close', {});
}

/** Answers a close request of the window by keeping it open; the next close request asks the page again. */
export async function keepWindowOpen(): Promise<void> {
  await invoke('window:keep_open', {});
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: FileFilter[];
}

/** The save-file dialog: the chosen path, or null when the user cancelled. */
export async function saveDialog(options: SaveDialogOptions): Promise<string | null> {
  return (await invoke('dialog:save', options)) as string | null;
}

export interface OpenDialogOptions {
  directory?: boolean;
  multiple?: boolean;
  title?: string;
  defaultPath?: string;
  filters?: FileFilter[];
}

/** The open dialog: null when cancelled, one path, or a list of paths with `multiple`. */
export async function openDialog(options: OpenDialogOptions): Promise<string | string[] | null> {
  return (await invoke('dialog:open', options)) as string | string[] | null;
}

/** Shows an address in its default application, such as a web page in the system's browser. */
export async function openUrl(url: string): Promise<void> {
  await invoke('opener:open_url', { url });
}
