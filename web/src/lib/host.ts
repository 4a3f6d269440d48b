// The only door to the desktop side. The host injects `window.vespolin` before any page
// script runs; tests put a fake in its place. Nothing else in the page reads that global.

export interface FileFilter {
  name: string;
  extensions: string[];
}

interface HostBridge {
  invoke(name: string, args?: object): Promise<unknown>;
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
