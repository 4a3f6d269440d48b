/**
 * True for a key event that belongs to a running input-method composition. WebKit reports
 * some of them with keyCode 229 while `isComposing` is still off, so both count.
 */
export function isImeComposing(event: KeyboardEvent): boolean {
  return event.isComposing || event.keyCode === 229;
}
