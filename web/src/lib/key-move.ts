/**
 * The position the keyboard focus moves to, `step` items from the focused one at
 * `focusedIndex` among `count` loaded items: the first item when nothing loaded is focused
 * (whatever the step), a move past either end stops at that end, and null when nothing is loaded.
 */
export function keyMoveTarget(count: number, focusedIndex: number, step: number): number | null {
  if (count === 0) return null;
  if (focusedIndex < 0) return 0;
  return Math.min(count - 1, Math.max(0, focusedIndex + step));
}
