/** A command that failed on the desktop side: its error code and its (Japanese) message. */
export class ApiError extends Error {
  readonly code: string;

  constructor(code: string, message: string) {
    super(message);
    this.name = 'ApiError';
    this.code = code;
  }
}

/**
 * What a rejected command rejects with in the page: an `ApiError` for the desktop side's
 * `{code, message}` error object, anything else (such as the framework's plain-text
 * refusals) unchanged.
 */
export function toCommandFailure(reason: unknown): unknown {
  if (typeof reason === 'object' && reason !== null && 'code' in reason && 'message' in reason) {
    return new ApiError(String(reason.code), String(reason.message));
  }
  return reason;
}

/** The one text a failure is shown with: an error's message, anything else as text. */
export function errorText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}
