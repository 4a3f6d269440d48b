// Markdown of a note as HTML that is safe to insert into the page.
import DOMPurify from 'dompurify';
import { Marked } from 'marked';

// Besides DOMPurify's defaults (no scripts, no event-handler attributes, no script URLs),
// nothing that could restyle the page or send a form: a note is read, never submitted.
const FORBIDDEN_TAGS = ['style', 'form', 'input', 'button', 'select', 'textarea', 'option'];

// Task list boxes would be form inputs, which are removed: they are drawn as characters so
// that done and open tasks still differ.
const markdown = new Marked({
  gfm: true,
  breaks: true,
  async: false,
  renderer: { checkbox: ({ checked }) => (checked ? '☑ ' : '☐ ') },
});

export function markdownToSafeHtml(text: string): string {
  const html = markdown.parse(text) as string;
  return DOMPurify.sanitize(html, { FORBID_TAGS: FORBIDDEN_TAGS });
}

/** The web address a click on a rendered link opens in the browser; null for every other link. */
export function browserLinkTarget(href: string | null): string | null {
  return href !== null && (href.startsWith('http://') || href.startsWith('https://')) ? href : null;
}
