// What the note editor is made of. Deliberately not the library's basic set-up: no line
// numbers or other gutters, no folding, no completion list, no bracket closing and no
// active-line highlight, only what a note needs.
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { markdown, markdownKeymap, markdownLanguage } from '@codemirror/lang-markdown';
import { syntaxHighlighting } from '@codemirror/language';
import { highlightSelectionMatches, search, searchKeymap } from '@codemirror/search';
import { EditorState, type Extension } from '@codemirror/state';
import { EditorView, keymap, placeholder } from '@codemirror/view';
import { markdownHighlightStyle, noteEditorTheme } from './editor-theme';
import { SEARCH_PHRASES } from './search-phrases';

const MARKDOWN_EXTENSIONS = new Set(['md', 'markdown']);

/** Whether a note is edited as Markdown: its extension exactly as stored, without lower-casing. */
export function isMarkdownNote(ext: string): boolean {
  return MARKDOWN_EXTENSIONS.has(ext);
}

export function editorPlaceholder(markdownNote: boolean): string {
  return markdownNote ? 'ここに Markdown を書く…' : 'ここにテキストを書く…';
}

/** The editor's extensions in their fixed order; `onChange` receives the whole text after each edit. */
export function noteExtensions(markdownNote: boolean, onChange: (text: string) => void): Extension[] {
  const onlyForMarkdown = (extension: Extension): Extension[] => (markdownNote ? [extension] : []);
  return [
    history(),
    search({ top: true }),
    EditorState.phrases.of(SEARCH_PHRASES),
    ...onlyForMarkdown(markdown({ base: markdownLanguage })),
    ...onlyForMarkdown(syntaxHighlighting(markdownHighlightStyle)),
    highlightSelectionMatches(),
    EditorView.lineWrapping,
    placeholder(editorPlaceholder(markdownNote)),
    keymap.of([
      ...(markdownNote ? markdownKeymap : []),
      ...defaultKeymap,
      ...historyKeymap,
      ...searchKeymap,
      indentWithTab,
    ]),
    noteEditorTheme,
    EditorView.updateListener.of((update) => {
      if (update.docChanged) onChange(update.state.doc.toString());
    }),
  ];
}
