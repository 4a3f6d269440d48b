// The grid's cells: columns that fill the width from a target cell size, square pictures
// above a name row, and the rows drawn around the view.
import type { RowRange, ShownBox } from './virtual-window';
import { isNearEnd, renderedRows } from './virtual-window';

/** Between cells and around the edges. */
export const GRID_GAP = 12;
export const NAME_ROW_HEIGHT = 28;
const OVERSCAN_ROWS = 2;
const LOAD_MORE_ROWS = 3;

export interface GridLayout {
  columns: number;
  /** Unrounded: the cells stretch to fill the row. */
  cellWidth: number;
  cellHeight: number;
  rowPitch: number;
  rows: number;
  /** Of the whole grid, the gap below the last row included. */
  height: number;
}

export function gridLayout(width: number, cellSize: number, itemCount: number): GridLayout {
  const columns = Math.max(1, Math.floor((width - GRID_GAP) / (cellSize + GRID_GAP)));
  const cellWidth = (width - GRID_GAP * (columns + 1)) / columns;
  const cellHeight = cellWidth + NAME_ROW_HEIGHT;
  const rowPitch = cellHeight + GRID_GAP;
  const rows = Math.ceil(itemCount / columns);
  return { columns, cellWidth, cellHeight, rowPitch, rows, height: rows * rowPitch + GRID_GAP };
}

/** The top left corner of the cell of item number `index`. */
export function cellPosition(layout: GridLayout, index: number): { left: number; top: number } {
  return {
    left: GRID_GAP + (index % layout.columns) * (layout.cellWidth + GRID_GAP),
    top: GRID_GAP + Math.floor(index / layout.columns) * layout.rowPitch,
  };
}

export function renderedGridRows(layout: GridLayout, scrollTop: number, viewHeight: number): RowRange {
  return renderedRows(scrollTop, viewHeight, layout.rowPitch, layout.rows, OVERSCAN_ROWS);
}

export function gridNeedsMore(layout: GridLayout, scrollTop: number, viewHeight: number): boolean {
  return isNearEnd(scrollTop, viewHeight, layout.height, LOAD_MORE_ROWS * layout.rowPitch);
}

/** The cell of item number `index` with the gap kept above or below it when scrolled to. */
export function cellBox(layout: GridLayout, index: number): ShownBox {
  return { top: cellPosition(layout, index).top, height: layout.cellHeight, margin: GRID_GAP };
}
