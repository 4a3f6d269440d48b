// The user's preferences in the webview's local storage: the same for every library and
// kept across runs. Each is read once at page start and written whole on every change.
// A value that is missing, does not parse or has the wrong shape reads as the default, so
// a damaged entry never stops the page; storage failures are not shown.

import type { ImportOptions } from './types';

export const STORAGE_KEYS = {
  theme: 'vespolin-theme',
  importDates: 'vespolin-import-dates',
  openWith: 'vespolin-open-with',
  collapsedGroups: 'vespolin-collapsed-groups',
} as const;

export type ThemeMode = 'system' | 'light' | 'dark';

export type OpenRule =
  | { type: 'internal' }
  | { type: 'os-default' }
  | { type: 'app'; path: string; name: string };

/** Normalised extension → how items with it are opened. */
export type OpenRuleMap = Map<string, OpenRule>;

function readStored(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeStored(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // A full or unavailable storage only loses the preference, never the page.
  }
}

/** The parsed JSON value, or undefined when there is none or it does not parse. */
function parseStored(raw: string | null): unknown {
  if (raw === null || raw === '') return undefined;
  try {
    return JSON.parse(raw);
  } catch {
    return undefined;
  }
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function loadThemeMode(): ThemeMode {
  const stored = readStored(STORAGE_KEYS.theme);
  return stored === 'light' || stored === 'dark' ? stored : 'system';
}

export function saveThemeMode(mode: ThemeMode): void {
  writeStored(STORAGE_KEYS.theme, mode);
}

export function loadImportDates(): ImportOptions {
  const stored = parseStored(readStored(STORAGE_KEYS.importDates));
  const fields = isPlainObject(stored) ? stored : {};
  return {
    exifToModified: fields.exifToModified === true,
    exifToCreated: fields.exifToCreated === true,
  };
}

export function saveImportDates(options: ImportOptions): void {
  writeStored(STORAGE_KEYS.importDates, JSON.stringify(options));
}

function defaultOpenRules(): OpenRuleMap {
  return new Map([
    ['md', { type: 'internal' }],
    ['markdown', { type: 'internal' }],
  ]);
}

function toOpenRule(value: unknown): OpenRule | null {
  if (!isPlainObject(value)) return null;
  switch (value.type) {
    case 'internal':
    case 'os-default':
      return { type: value.type };
    case 'app':
      return typeof value.path === 'string' && typeof value.name === 'string'
        ? { type: 'app', path: value.path, name: value.name }
        : null;
    default:
      return null;
  }
}

/** A stored map replaces the default whole; entries that are no rule are dropped. */
export function loadOpenRules(): OpenRuleMap {
  const stored = parseStored(readStored(STORAGE_KEYS.openWith));
  if (!isPlainObject(stored)) return defaultOpenRules();
  const rules: OpenRuleMap = new Map();
  for (const [extension, value] of Object.entries(stored)) {
    const rule = toOpenRule(value);
    if (rule) rules.set(extension, rule);
  }
  return rules;
}

export function saveOpenRules(rules: OpenRuleMap): void {
  writeStored(STORAGE_KEYS.openWith, JSON.stringify(Object.fromEntries(rules)));
}

/** Ids of the collapsed tag groups (and `__ungrouped__`). */
export function loadCollapsedGroups(): string[] {
  const stored = parseStored(readStored(STORAGE_KEYS.collapsedGroups));
  return Array.isArray(stored) ? stored.filter((entry): entry is string => typeof entry === 'string') : [];
}

export function saveCollapsedGroups(groupIds: Iterable<string>): void {
  writeStored(STORAGE_KEYS.collapsedGroups, JSON.stringify([...groupIds]));
}
