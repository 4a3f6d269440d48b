// Month arithmetic of the calendar view. Months count from 0 as in `Date`; every range is
// taken at local midnight, so a month or day with a daylight-saving change is still exact.
import type { ItemFilter, ItemSort, ItemView } from './types';

/** Which time of an item places it on a day. */
export type DateField = 'created' | 'modified';

export interface Month {
  year: number;
  /** 0 = January … 11 = December. */
  month: number;
}

/** Unix seconds; `from` inclusive, `to` exclusive, as the item filter reads them. */
export interface TimeRange {
  from: number;
  to: number;
}

/** The month `delta` months after `shown` (before it when negative), across years. */
export function shiftMonth(shown: Month, delta: number): Month {
  const count = shown.year * 12 + shown.month + delta;
  const year = Math.floor(count / 12);
  return { year, month: count - year * 12 };
}

export function monthOf(date: Date): Month {
  return { year: date.getFullYear(), month: date.getMonth() };
}

/** Local midnight at the start of a day; day and month may run over into the next month or year. */
function localMidnight(year: number, month: number, day: number): Date {
  const date = new Date(2000, 0, 1);
  // setFullYear keeps years below 100 as they are; the constructor would add 1900.
  date.setFullYear(year, month, day);
  return date;
}

function unixSeconds(date: Date): number {
  return Math.floor(date.getTime() / 1000);
}

export function monthRange({ year, month }: Month): TimeRange {
  return { from: unixSeconds(localMidnight(year, month, 1)), to: unixSeconds(localMidnight(year, month + 1, 1)) };
}

export function dayRange({ year, month }: Month, day: number): TimeRange {
  return { from: unixSeconds(localMidnight(year, month, day)), to: unixSeconds(localMidnight(year, month, day + 1)) };
}

/** The cells of a month: the empty cells before day 1 (its weekday, Sunday = 0) and the days. */
export function monthGrid({ year, month }: Month): { leadingBlanks: number; days: number } {
  return {
    leadingBlanks: localMidnight(year, month, 1).getDay(),
    days: localMidnight(year, month + 1, 0).getDate(),
  };
}

export function sortFor(field: DateField): ItemSort {
  return field === 'created' ? 'createdDesc' : 'modifiedDesc';
}

/** The filter keys that bound the chosen time of an item to `range`. */
export function rangeFilter(field: DateField, range: TimeRange): ItemFilter {
  return field === 'created'
    ? { createdFrom: range.from, createdTo: range.to }
    : { modifiedFrom: range.from, modifiedTo: range.to };
}

export function timeOf(item: ItemView, field: DateField): number {
  return field === 'created' ? item.createdAt : item.modifiedAt;
}

/**
 * The items whose chosen time falls in `month` (its `monthRange`), by local day of the month,
 * each day in the given order. Items outside it (a reply of the month or date field shown
 * before) are left out rather than put on a day of the wrong month.
 */
export function itemsByDay(items: readonly ItemView[], field: DateField, month: TimeRange): Map<number, ItemView[]> {
  const days = new Map<number, ItemView[]>();
  for (const item of items) {
    const time = timeOf(item, field);
    if (time < month.from || time >= month.to) continue;
    const day = new Date(time * 1000).getDate();
    const list = days.get(day);
    if (list) list.push(item);
    else days.set(day, [item]);
  }
  return days;
}

export function isSameMonth(a: Month, b: Month): boolean {
  return a.year === b.year && a.month === b.month;
}

// Texts: months and days are shown from 1, without leading zeros.

export function monthLabel({ year, month }: Month): string {
  return `${year}年${month + 1}月`;
}

function dateText({ year, month }: Month, day: number): string {
  return `${year}年${month + 1}月${day}日`;
}

export function dayListHeading(shown: Month, day: number, field: DateField, count: number): string {
  return `${dateText(shown, day)}${field === 'created' ? '作成' : '更新'} (${count} 件)`;
}

/** The label of a day handed to the grid as a focus overlay. */
export function dayFocusLabel(shown: Month, day: number, field: DateField): string {
  return `${dateText(shown, day)} (${field === 'created' ? '作成' : '更新'})`;
}
