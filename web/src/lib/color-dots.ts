const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;
const MAX_DOTS = 5;

/**
 * The colours of an item's dots: the group colour of each of its tags in tag order, up to
 * five. Tags without a colour are left out, and so is any colour that is not `#RRGGBB`: a
 * stored colour is shown only in that one form.
 */
export function colorDots(tagIds: readonly string[], colorOfTag: (tagId: string) => string | null): string[] {
  const colors: string[] = [];
  for (const tagId of tagIds) {
    const color = colorOfTag(tagId);
    if (color !== null && HEX_COLOR.test(color)) colors.push(color);
    if (colors.length === MAX_DOTS) break;
  }
  return colors;
}
