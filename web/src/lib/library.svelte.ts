import { ApiClient } from './api';
import { errorText } from './api-error';
import type { LibraryInfo, RecentLibrary } from './types';

const LIBRARY_SUFFIX = '.vespolin';
const LAST_LIBRARY_FAILED = '前回のライブラリを開けませんでした: ';

/** The chosen path of a new library with the library suffix made sure (letter case counts). */
export function withLibrarySuffix(path: string): string {
  return path.endsWith(LIBRARY_SUFFIX) ? path : path + LIBRARY_SUFFIX;
}

/**
 * The recent list with each path once, at its first (newest) entry: the list is shown as read,
 * and a hand-edited file may name a path twice.
 */
export function firstOfEachPath(recents: RecentLibrary[]): RecentLibrary[] {
  const seen = new Set<string>();
  return recents.filter((recent) => {
    if (seen.has(recent.path)) return false;
    seen.add(recent.path);
    return true;
  });
}

/**
 * Which library is open, the recently used libraries and the state of the library actions.
 * Its methods never reject: a failure becomes the `error` text that the welcome screen shows.
 */
export class LibraryStore {
  current = $state.raw<LibraryInfo | null>(null);
  recents = $state.raw<RecentLibrary[]>([]);
  error = $state<string | null>(null);
  busy = $state(false);

  /** Reads the recent list; false when that failed. */
  async loadRecents(): Promise<boolean> {
    try {
      this.recents = await ApiClient.libraryRecent();
      return true;
    } catch (failure) {
      this.error = errorText(failure);
      return false;
    }
  }

  /** Takes a library off the recent list; the library folder is not touched. */
  async removeRecent(path: string): Promise<void> {
    try {
      this.recents = await ApiClient.libraryRecentRemove(path);
    } catch (failure) {
      this.error = errorText(failure);
    }
  }

  /**
   * Opens the most recently used library at page start. It runs beside the welcome screen,
   * which stays usable meanwhile, so it neither sets `busy` nor clears `error`.
   */
  async startup(): Promise<void> {
    if (!(await this.loadRecents())) return;
    const latest = this.recents[0];
    if (!latest) return;
    try {
      this.current = await ApiClient.libraryOpen(latest.path);
    } catch (failure) {
      this.error = LAST_LIBRARY_FAILED + errorText(failure);
    }
  }

  create(path: string): Promise<void> {
    return this.runBusy(async () => {
      this.current = await ApiClient.libraryCreate(path);
    });
  }

  open(path: string): Promise<void> {
    return this.runBusy(async () => {
      this.current = await ApiClient.libraryOpen(path);
    });
  }

  close(): Promise<void> {
    return this.runBusy(async () => {
      await ApiClient.libraryClose();
      this.current = null;
    });
  }

  private async runBusy(action: () => Promise<void>): Promise<void> {
    this.busy = true;
    this.error = null;
    try {
      await action();
      // The desktop side has just moved the library to the head of its list (or kept the
      // list of the library it closed). This reload reports its own failure.
      await this.loadRecents();
    } catch (failure) {
      this.error = errorText(failure);
    } finally {
      this.busy = false;
    }
  }
}

export const libraryStore = new LibraryStore();
