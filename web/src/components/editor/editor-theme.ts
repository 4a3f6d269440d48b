// The note editor's look, made only of the page's CSS variables, so a change of the light or
// dark theme recolours the editor without rebuilding it.
import { HighlightStyle } from '@codemirror/language';
import { EditorView } from '@codemirror/view';
import { tags } from '@lezer/highlight';

const accent = 'var(--c-accent)';
const dim = 'var(--c-text-dim)';
const text = 'var(--c-text)';

const accentMix = (percent: number) => `color-mix(in srgb, var(--c-accent) ${percent}%, transparent)`;

export const markdownHighlightStyle = HighlightStyle.define([
  { tag: tags.heading, fontWeight: '700', color: accent },
  { tag: tags.strong, fontWeight: '700' },
  { tag: tags.emphasis, fontStyle: 'italic' },
  { tag: tags.strikethrough, textDecoration: 'line-through' },
  { tag: tags.link, color: accent, textDecoration: 'underline' },
  { tag: tags.url, color: dim },
  { tag: tags.monospace, fontFamily: 'var(--font-mono)' },
  { tag: tags.quote, color: dim },
  { tag: tags.list, color: text },
  { tag: tags.meta, color: dim },
  { tag: tags.processingInstruction, color: dim },
]);

const control = {
  font: 'inherit',
  color: text,
  backgroundColor: 'var(--c-bg)',
  border: '1px solid var(--c-border)',
  borderRadius: '4px',
};

export const noteEditorTheme = EditorView.theme({
  '&': { height: '100%', fontSize: '14px', backgroundColor: 'var(--c-bg)', color: text },
  '&.cm-focused': { outline: 'none' },
  '.cm-content': { fontFamily: 'var(--font-mono)', caretColor: accent, padding: '16px 0', lineHeight: '1.7' },
  '.cm-line': { padding: '0 24px' },
  '.cm-cursor, .cm-dropCursor': { borderLeftColor: accent },
  // As specific as the library's own focused-selection rule, which it must outrank.
  '&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground': {
    backgroundColor: accentMix(25),
  },
  '.cm-panels': { backgroundColor: 'var(--c-bg-panel)', color: text },
  '.cm-panels.cm-panels-top': { borderBottom: '1px solid var(--c-border)' },
  '.cm-searchMatch': { backgroundColor: accentMix(35) },
  '.cm-searchMatch.cm-searchMatch-selected': { backgroundColor: accentMix(60) },
  '.cm-panel.cm-search': {
    padding: '6px 10px',
    fontSize: '12px',
    display: 'flex',
    flexWrap: 'wrap',
    alignItems: 'center',
    gap: '4px',
  },
  '.cm-panel.cm-search .cm-textfield': { ...control, padding: '3px 8px' },
  '.cm-panel.cm-search .cm-textfield:focus': { borderColor: accent, outline: 'none' },
  '.cm-panel.cm-search .cm-button': { ...control, backgroundImage: 'none', padding: '3px 10px', cursor: 'pointer' },
  '.cm-panel.cm-search .cm-button:hover': { backgroundColor: 'var(--c-bg-hover)' },
  '.cm-panel.cm-search label': {
    display: 'inline-flex',
    alignItems: 'center',
    gap: '3px',
    fontSize: '11px',
    color: dim,
  },
  '.cm-panel.cm-search [name=close]': { color: dim, cursor: 'pointer' },
});
