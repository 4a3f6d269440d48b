// The arithmetic of a virtualised list of equal rows: which rows to draw, when to ask for
// more, and where to scroll to show one. Positions are computed, never measured.

/** Rows `start` (included) to `end` (excluded). */
export interface RowRange {
  start: number;
  end: number;
}

/** The rows in view at `scrollTop` over `viewHeight`, widened by `overscan` rows each way. */
export function renderedRows(
  scrollTop: number,
  viewHeight: number,
  rowPitch: number,
  rowCount: number,
  overscan: number,
): RowRange {
  const start = Math.max(0, Math.floor(scrollTop / rowPitch) - overscan);
  const end = Math.min(rowCount, Math.ceil((scrollTop + viewHeight) / rowPitch) + overscan);
  return { start, end: Math.max(start, end) };
}

/** True when the bottom of the view has come within `distance` of the content's end. */
export function isNearEnd(scrollTop: number, viewHeight: number, contentHeight: number, distance: number): boolean {
  return scrollTop + viewHeight > contentHeight - distance;
}

/** A box to be shown, from `top` down `height`, with `margin` kept free above or below it. */
export interface ShownBox {
  top: number;
  height: number;
  margin: number;
}

/** The scroll offset that brings `box` into the view, or null when it is in view already. */
export function scrollToShow(box: ShownBox, scrollTop: number, viewHeight: number): number | null {
  if (box.top < scrollTop) return box.top - box.margin;
  if (box.top + box.height > scrollTop + viewHeight) return box.top + box.height - viewHeight + box.margin;
  return null;
}
