import { isImeComposing } from '../../lib/keyboard';

export type NoteEditorKeyAction = 'save' | 'preview' | 'close';

/**
 * What a key press inside the note editor asks for, if anything. `searchPanelWasOpen` is
 * whether the search panel was open when the press began: the panel closes itself on Escape
 * before this runs, and that Escape must not also close the note. Keys of a running
 * input-method composition belong to the composition (Escape there cancels a conversion).
 */
export function noteEditorKeyAction(
  event: KeyboardEvent,
  mac: boolean,
  searchPanelWasOpen: boolean,
): NoteEditorKeyAction | null {
  if (isImeComposing(event)) return null;
  if ((event.metaKey || event.ctrlKey) && event.key === 's') return 'save';
  // On macOS Control+E stays the editor's move to the end of the line.
  const previewModifier = mac ? event.metaKey : event.ctrlKey;
  if (previewModifier && event.key === 'e') return 'preview';
  if (event.key === 'Escape' && !searchPanelWasOpen) return 'close';
  return null;
}
