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
