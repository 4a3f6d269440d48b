// The search panel's texts in Japanese, under the editor library's own phrase keys. Phrases
// not listed here (the go-to-line prompt, screen-reader announcements) stay in English.
export const SEARCH_PHRASES: Readonly<Record<string, string>> = {
  Find: '検索',
  Replace: '置換',
  next: '次へ',
  previous: '前へ',
  all: 'すべて',
  'match case': '大文字小文字を区別',
  'by word': '単語単位',
  regexp: '正規表現',
  replace: '置換',
  'replace all': 'すべて置換',
  close: '閉じる',
};
