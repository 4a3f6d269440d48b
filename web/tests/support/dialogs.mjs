// Opening the sidebar's dialogs on the main screen, the way a user does.

/** Right-clicks the sidebar row with `text` and chooses the context menu's `entry`. */
export async function chooseFromRowMenu(page, text, entry) {
  await page.locator('.sidebar button', { hasText: text }).first().click({ button: 'right' });
  await page.getByRole('menuitem', { name: entry }).click();
}

/** The modal dialog labelled `title`. */
export function dialog(page, title) {
  return page.getByRole('dialog', { name: title, exact: true });
}

/** Sends a key press to `locator` as the input method does while it is still composing. */
export function pressComposing(locator, key) {
  return locator.evaluate((field, k) => {
    field.dispatchEvent(new KeyboardEvent('keydown', { key: k, isComposing: true, bubbles: true, cancelable: true }));
  }, key);
}
