// The transaction pages' refresh: the transfers whose outcome was unknown when they were sent are
// settled first (the finalized ones get their rows), then the log is read again. A settlement that
// fails (the node cannot be reached) leaves them for the next one; the log is read all the same.
import { settlePendingTransfers } from "../../api/transactions";

export function settleThenRead(read: () => void): void {
  settlePendingTransfers().then(
    () => read(),
    (e: unknown) => {
      console.warn("pending transfers not settled:", e);
      read();
    },
  );
}
