/** One text for any rejection reason: the back end rejects with plain texts, the shell with values. */
export function errorText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (typeof reason === "object" && reason !== null && "message" in reason) {
    const message = (reason as { message: unknown }).message;
    if (typeof message === "string") return message;
  }
  try {
    const json = JSON.stringify(reason);
    if (json !== undefined) return json;
  } catch {
    // cyclic or otherwise unserialisable: fall through to the plain form
  }
  return String(reason);
}

/** The message of an Error, else the reason's plain string form. */
export function messageOf(reason: unknown): string {
  return reason instanceof Error ? reason.message : String(reason);
}

/**
 * The text that command functions put into the Error they reject with: a text as it is, an
 * Error's non-empty message, an object's text `message`, else "Unknown error".
 */
export function errorMessageOf(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error && reason.message !== "") return reason.message;
  if (typeof reason === "object" && reason !== null && "message" in reason) {
    const message = (reason as { message: unknown }).message;
    if (typeof message === "string") return message;
  }
  return "Unknown error";
}

/** Rejects with an Error carrying `errorMessageOf` of whatever `work` rejects with. */
export async function withErrorMessage<T>(work: Promise<T>): Promise<T> {
  try {
    return await work;
  } catch (e) {
    throw new Error(errorMessageOf(e), { cause: e });
  }
}
