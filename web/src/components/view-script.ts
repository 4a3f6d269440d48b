// The note editor, the Markdown view and the map come from scripts of their own, loaded the
// first time they are shown, so a failure to load one shows only then.
import { errorText } from '../lib/api-error';
import { viewLoadFailed } from '../lib/texts';
import { itemStore } from '../stores/items.svelte';

/**
 * The component of a view's own script. When the script cannot be loaded, the notice says so
 * and `leave` takes the user back to what works instead of a blank area; the promise still
 * rejects, for the catch branch of the caller's await block.
 */
export async function viewComponent<T>(load: () => Promise<{ default: T }>, leave = () => {}): Promise<T> {
  try {
    return (await load()).default;
  } catch (failure) {
    itemStore.showNotice(viewLoadFailed(errorText(failure)));
    leave();
    throw failure;
  }
}
