import { errorText } from '../../lib/api-error';

/**
 * Runs the commands of one edit in a dialog. When they all succeed, `then` runs (a reload,
 * then closing the dialog); the first failure stops them and its text is returned for the
 * dialog's failure line, with the steps before it kept.
 */
export async function runEditSteps(
  steps: () => Promise<unknown>,
  then: () => Promise<void>,
): Promise<string | null> {
  try {
    await steps();
  } catch (failure) {
    return errorText(failure);
  }
  await then();
  return null;
}
