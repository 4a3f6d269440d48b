import { desktopPlatform, type DesktopPlatform } from './host';
import type { ItemKind } from './types';

const JA = {
  'kind.note': 'ノート',
  'kind.image': '画像',
  'kind.document': 'ドキュメント',
  'kind.other': 'その他',
} as const;

export type UiTextKey = keyof typeof JA;

export function uiText(key: UiTextKey): string {
  return JA[key];
}

export function kindLabel(kind: ItemKind): string {
  return uiText(`kind.${kind}`);
}

const REVEAL_LABELS: Record<DesktopPlatform, string> = {
  mac: 'Finder で表示',
  windows: 'エクスプローラーで表示',
  linux: 'ファイルマネージャーで表示',
};

/** The label of the entry that shows an item's file in the system's file manager. */
export function revealLabel(): string {
  return REVEAL_LABELS[desktopPlatform()];
}

/** The notice when the script of a view (the note editor, the Markdown view, the map) cannot be loaded. */
export function viewLoadFailed(reason: string): string {
  return `画面の読み込みに失敗しました: ${reason}`;
}

/** The question before the text of a note that could not be written is dropped: Yes drops it. */
export const unwrittenNoteQuestion = {
  title: 'ノートの保存',
  message: 'ノートの変更を保存できませんでした。保存されていない変更を破棄しますか?',
};
