/**
 * True for a key event that belongs to a running input-method composition. WebKit reports
 * some of them with keyCode 229 while `isComposing` is still off, so both count.
 */
export function isImeComposing(event: KeyboardEvent): boolean {
  return event.isComposing || event.keyCode === 229;
}

export interface FieldKeyActions {
  enter?: () => void;
  escape?: () => void;
}

/**
 * The key handler of a dialog's text field: the field keeps its key presses (the page-wide
 * keys never see them), a key of a running composition does nothing else, and Enter and
 * Escape do what the field gives them.
 */
export function fieldKeys(actions: FieldKeyActions): (event: KeyboardEvent) => void {
  return (event) => {
    event.stopPropagation();
    if (isImeComposing(event)) return;
    const action = event.key === 'Enter' ? actions.enter : event.key === 'Escape' ? actions.escape : undefined;
    if (!action) return;
    event.preventDefault();
    action();
  };
}
