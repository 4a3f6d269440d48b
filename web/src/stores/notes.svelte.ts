// The note open in the page's editor with its automatic saving, the quick preview's flag,
// the user's rules for how each file extension opens, and the operations that open an item
// from anywhere on the page by those rules.

import { ApiClient } from '../lib/api';
import { applicationName } from '../lib/application-name';
import { errorText } from '../lib/api-error';
import {
  ask,
  closeWindow,
  desktopEntryName,
  desktopPlatform,
  keepWindowOpen,
  listen,
  openDialog,
  type OpenDialogOptions,
} from '../lib/host';
import { loadOpenRules, saveOpenRules, type OpenRule, type OpenRuleMap } from '../lib/preferences';
import { unwrittenNoteQuestion } from '../lib/texts';
import type { Item, ItemView } from '../lib/types';
import { itemStore } from './items.svelte';

const AUTOSAVE_MS = 1000;
const NEW_NOTE_TITLE = '無題';

export type SaveState = 'saved' | 'dirty' | 'saving' | 'error';

export class NoteStore {
  note = $state.raw<ItemView | null>(null);
  saveState = $state<SaveState>('saved');
  errorMessage = $state<string | null>(null);

  /**
   * Counts the openings; the editor reads the file anew for each, also for the note it shows,
   * whose file another program may have changed. A new record alone (a rename, a placing)
   * keeps the editor.
   */
  openings = $state(0);

  private pendingText: string | null = null;
  private saveTimer: ReturnType<typeof setTimeout> | null = null;

  /** Whether text of the open note is not written yet: pending, being written, or failed. */
  get hasUnwrittenText(): boolean {
    return this.pendingText !== null;
  }

  /**
   * Writes what is pending of the open note (also when it is the same note) before showing
   * `item`. While the open note's text could not be written, the editor holds its only copy:
   * opening that note again then only takes the new record and keeps the text pending, and
   * another note is shown only when the user lets that text go.
   */
  async open(item: ItemView): Promise<void> {
    const sameNote = this.note?.id === item.id;
    const written = sameNote ? await this.writePending() : await this.writeOrDrop();
    if (!written) {
      if (sameNote) this.note = item;
      return;
    }
    this.note = item;
    this.saveState = 'saved';
    this.errorMessage = null;
    this.pendingText = null;
    this.openings++;
  }

  async createAndOpen(): Promise<void> {
    // Before the new note is made, so that keeping unwritten text leaves no empty note behind.
    if (!(await this.writeOrDrop())) return;
    let created: Item;
    try {
      created = await ApiClient.noteCreate(NEW_NOTE_TITLE);
    } catch (failure) {
      itemStore.showNotice(errorText(failure));
      return;
    }
    await this.open({ ...created, thumbPath: null, tagIds: [] });
  }

  onChange(text: string): void {
    this.pendingText = text;
    this.saveState = 'dirty';
    this.cancelTimer();
    this.saveTimer = setTimeout(() => void this.flush(), AUTOSAVE_MS);
  }

  async flush(): Promise<void> {
    this.cancelTimer();
    const note = this.note;
    const text = this.pendingText;
    if (!note || text === null || this.saveState === 'saved') return;
    this.saveState = 'saving';
    // By id: a rename or placing during the write gives the open note a new record.
    const stillOpen = () => this.note?.id === note.id;
    try {
      await ApiClient.noteWrite(note.id, text);
      if (!stillOpen()) return;
      this.errorMessage = null;
      if (this.pendingText === text) this.pendingText = null;
      // Another write of the same text may have ended first and left nothing pending.
      this.saveState = this.pendingText === null ? 'saved' : 'dirty';
    } catch (failure) {
      // With nothing pending, another write of the same text has already succeeded.
      if (!stillOpen() || this.pendingText === null) return;
      this.saveState = 'error';
      this.errorMessage = errorText(failure);
    }
  }

  /**
   * Writes until nothing is pending, also text typed while a write ran; false when a write
   * failed and its text is still pending.
   */
  async writePending(): Promise<boolean> {
    do await this.flush();
    while (this.pendingText !== null && this.saveState !== 'error');
    return this.pendingText === null;
  }

  /**
   * Asks whether the open note's text that could not be written may be dropped, and drops it
   * when the user says so. A question that cannot be shown keeps the text.
   */
  async dropUnwrittenIfAllowed(): Promise<boolean> {
    const { title, message } = unwrittenNoteQuestion;
    const allowed = await ask(message, { title, kind: 'warning' }).catch(() => false);
    if (allowed) {
      this.pendingText = null;
      this.saveState = 'saved';
      this.errorMessage = null;
    }
    return allowed;
  }

  /** Back to the views, which reload to show what the note changed; false when the note stays open. */
  async close(): Promise<boolean> {
    if (!(await this.leave())) return false;
    await itemStore.reload();
    return true;
  }

  /**
   * Writes what is pending and closes the note, without a reload. Text that could not be
   * written is the editor's only copy: false when the user keeps it, and the note stays open.
   */
  async leave(): Promise<boolean> {
    if (!(await this.writeOrDrop())) return false;
    this.forget();
    return true;
  }

  /**
   * Writes what is pending and closes the note whatever the write did: for a note that cannot
   * be shown, and for a layout that is going once the user has left the note.
   */
  async reset(): Promise<void> {
    await this.flush();
    this.forget();
  }

  private async writeOrDrop(): Promise<boolean> {
    return (await this.writePending()) || (await this.dropUnwrittenIfAllowed());
  }

  private forget(): void {
    this.note = null;
    this.pendingText = null;
    this.saveState = 'saved';
  }

  private cancelTimer(): void {
    if (this.saveTimer !== null) clearTimeout(this.saveTimer);
    this.saveTimer = null;
  }
}

export const noteStore = new NoteStore();

/**
 * From page start on, a close of the window first writes what is pending of the open note;
 * the desktop side waits for the answer (a few seconds at most) before the window goes.
 * Text that cannot be written keeps the window open until the user lets it go.
 */
export async function saveBeforeWindowCloses(): Promise<void> {
  try {
    await listen('window:close-requested', async () => {
      if (!(await noteStore.writePending())) {
        // The user may take longer to answer than the desktop side waits.
        await keepWindowOpen();
        if (!(await noteStore.dropUnwrittenIfAllowed())) return;
      }
      await closeWindow();
    });
  } catch {
    // Without the subscription the window closes at once, as the desktop side does for
    // a page that does not listen; there is nothing the page could show about it.
  }
}

export class QuickPreviewState {
  visible = $state(false);

  open(): void {
    this.visible = true;
  }

  close(): void {
    this.visible = false;
  }
}

export const quickPreviewState = new QuickPreviewState();

/** Trimmed, lower case, without leading dots: " .MD" → "md". */
export function normaliseExtension(extension: string): string {
  return extension.trim().toLowerCase().replace(/^\.+/, '');
}

const OS_DEFAULT: OpenRule = { type: 'os-default' };

export class OpenWithRules {
  rules = $state.raw<OpenRuleMap>(loadOpenRules());

  handlerFor(extension: string): OpenRule {
    return this.rules.get(normaliseExtension(extension)) ?? OS_DEFAULT;
  }

  get entries(): [string, OpenRule][] {
    return [...this.rules].sort(([a], [b]) => a.localeCompare(b));
  }

  setRule(extension: string, rule: OpenRule): void {
    const key = normaliseExtension(extension);
    if (key === '') return;
    this.update(new Map(this.rules).set(key, rule));
  }

  removeRule(extension: string): void {
    const rules = new Map(this.rules);
    rules.delete(normaliseExtension(extension));
    this.update(rules);
  }

  private update(rules: OpenRuleMap): void {
    this.rules = rules;
    saveOpenRules(rules);
  }
}

export const openWithRules = new OpenWithRules();

/** Runs a launch or reveal; its failure becomes the notice, never an unhandled rejection. */
async function reportingFailure(action: () => Promise<unknown>): Promise<void> {
  try {
    await action();
  } catch (failure) {
    itemStore.showNotice(errorText(failure));
  }
}

/** The editor takes items of an `internal` rule, except those in the trash. */
export function opensInEditor(item: ItemView, rule: OpenRule): boolean {
  return rule.type === 'internal' && item.trashedAt === null;
}

/** In the editor, with the chosen application, or with the system's default one, by the extension's rule. */
export function openItem(item: ItemView): Promise<void> {
  const rule = openWithRules.handlerFor(item.ext);
  if (opensInEditor(item, rule)) return noteStore.open(item);
  if (rule.type === 'app') return reportingFailure(() => ApiClient.itemOpenWith(item.id, rule.path));
  return reportingFailure(() => ApiClient.itemOpenExternal(item.id));
}

/** Opens a loaded item; an id that is not loaded does nothing. */
export function openItemById(id: string): Promise<void> {
  const item = itemStore.items.at(itemStore.items.indexOf(id));
  return item ? openItem(item) : Promise.resolve();
}

const PICK_TITLE = '開くアプリを選択';

function applicationDialog(): OpenDialogOptions {
  switch (desktopPlatform()) {
    case 'mac':
      return { title: PICK_TITLE, defaultPath: '/Applications', filters: [{ name: 'アプリケーション', extensions: ['app'] }] };
    case 'windows':
      return { title: PICK_TITLE, filters: [{ name: 'プログラム', extensions: ['exe'] }] };
    case 'linux':
      return {
        title: PICK_TITLE,
        defaultPath: '/usr/share/applications',
        filters: [
          { name: 'アプリケーション', extensions: ['desktop'] },
          { name: 'すべてのファイル', extensions: ['*'] },
        ],
      };
  }
}

/** The chosen application's path, or null when the dialog was cancelled. */
export async function pickApplication(): Promise<string | null> {
  const chosen = await openDialog({ ...applicationDialog(), directory: false, multiple: false });
  return typeof chosen === 'string' ? chosen : null;
}

/** The label of a chosen application: a desktop entry's own name, else its file's name. */
export async function chosenApplicationName(path: string): Promise<string> {
  if (path.endsWith('.desktop')) {
    const entryName = await desktopEntryName(path).catch(() => null);
    if (entryName) return entryName;
  }
  return applicationName(path);
}

/** Opens the item once with an application the user picks; the choice is not kept as a rule. */
export function openWithChosenApp(id: string): Promise<void> {
  return reportingFailure(async () => {
    const appPath = await pickApplication();
    if (appPath !== null) await ApiClient.itemOpenWith(id, appPath);
  });
}

export function revealItem(id: string): Promise<void> {
  return reportingFailure(() => ApiClient.itemReveal(id));
}

/**
 * Shows an item where it lives: a note opens in the editor; anything else is selected in
 * the grid or list of all items (or of the trash), unless the open note stays open with
 * text the user keeps although it could not be written.
 */
export async function jumpToItem(item: ItemView): Promise<void> {
  if (opensInEditor(item, openWithRules.handlerFor(item.ext))) {
    await noteStore.open(item);
    return;
  }
  if (!(await noteStore.leave())) return;
  itemStore.section = item.trashedAt === null ? { type: 'all' } : { type: 'trash' };
  itemStore.searchText = '';
  itemStore.filterTagIds.clear();
  if (itemStore.viewMode !== 'grid' && itemStore.viewMode !== 'list') itemStore.viewMode = 'grid';
  await itemStore.reload();
  itemStore.selectOnly(item.id);
}
