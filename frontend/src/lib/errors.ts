/**
 * The one text for a rejection reason. The back end and the shell reject with plain texts; the
 * page's own code rejects with Errors; anything else (never sent today) is shown as JSON.
 */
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

// A chain failure's text ends with the program logs the node sent ("; 5 log messages:" and one
// line each); the reason comes before them.
const PROGRAM_LOGS = /; \d+ log messages:\n[\s\S]*$/;

/** The failure's text without the program logs of a chain failure: what a notice shows. */
export function errorSummary(reason: unknown): string {
  return errorText(reason).replace(PROGRAM_LOGS, "");
}

/** Whether the failure carries more than its summary (the program logs), for the error log. */
export function hasDetailsBeyondSummary(reason: unknown): boolean {
  return PROGRAM_LOGS.test(errorText(reason));
}

// How the back end words an RPC request that got no answer from the node: the transport's failure
// (refused, dropped, timed out; but not an answer too large to read), a request not sent after an
// earlier one timed out, or a gateway answering in the node's stead.
const NODE_UNREACHABLE = [
  /error sending request: (?!response body larger than)/,
  /not asked: the node did not answer an earlier request in time/,
  /HTTP status 50[234]\b/,
];

/** Whether the failure says that the RPC node could not be reached. */
export function isNodeUnreachable(reason: unknown): boolean {
  if (reason === null || reason === undefined) return false;
  const text = errorText(reason);
  return NODE_UNREACHABLE.some((pattern) => pattern.test(text));
}
