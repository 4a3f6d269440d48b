// Decisions of the main screen's page-wide input: which global key acts, and what a paste
// imports. Plain functions of the event's facts, so the tables can be tested one by one.

/** True for a place where typing or pasting has its own meaning: a field or editable text. */
export function isEditableTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || target.isContentEditable;
}

export type PageKeyAction = 'newNote' | 'quickOpen' | 'focusSearch' | 'copyTags' | 'pasteTags' | 'quickPreview';

export interface PageKeyFacts {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  /** The key is held down and this press is one of its repeats. */
  repeat: boolean;
  target: EventTarget | null;
}

export interface PageState {
  /** A dialog, prompt, palette or day list is shown: the page-wide keys rest. */
  modalOpen: boolean;
  noteOpen: boolean;
  paletteShown: boolean;
  previewShown: boolean;
  /** An item has the keyboard focus or at least one item is selected. */
  hasSubject: boolean;
}

/**
 * The action of a key press that reached the window, or null when it keeps its normal
 * effect. The first matching row wins; letters compare exactly, so Mod+N with Shift (key
 * "N") is no new note, while the Shift rows accept either case.
 */
export function pageKeyAction(key: PageKeyFacts, page: PageState): PageKeyAction | null {
  if (page.modalOpen) return null;
  const mod = key.ctrlKey || key.metaKey;
  if (mod && key.key === 'n') return 'newNote';
  if (mod && key.key === 'p') return 'quickOpen';
  if (page.noteOpen) return null;
  if (mod && key.key === 'f') return 'focusSearch';
  if (mod && key.shiftKey && (key.key === 'c' || key.key === 'C')) return 'copyTags';
  if (mod && key.shiftKey && (key.key === 'v' || key.key === 'V')) return 'pasteTags';
  // A held Space opens the preview once: its repeats must not reopen what a press closed.
  if (key.key === ' ' && !key.repeat && !page.paletteShown && !page.previewShown) {
    if (isEditableTarget(key.target) || !page.hasSubject) return null;
    return 'quickPreview';
  }
  return null;
}

export type PasteAction = { kind: 'url'; url: string } | { kind: 'clipboardImage' } | null;

const PASTED_URL = /^https?:\/\/\S+$/;

/**
 * What a paste outside the fields imports: an http(s) URL that is the whole pasted text,
 * else the clipboard's image, unless the clipboard data lists items and none is an image.
 * `itemTypes` is null when the event carries no item list.
 */
export function pasteAction(plainText: string, itemTypes: readonly string[] | null): PasteAction {
  const text = plainText.trim();
  if (PASTED_URL.test(text)) return { kind: 'url', url: text };
  if (itemTypes && itemTypes.length > 0 && !itemTypes.some((type) => type.startsWith('image/'))) return null;
  return { kind: 'clipboardImage' };
}

/** Whether a modal is shown: every dialog, prompt, palette and day list marks itself `aria-modal`. */
export function modalIsOpen(): boolean {
  return document.querySelector('[aria-modal="true"]') !== null;
}
