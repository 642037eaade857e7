import { useEffect, useState } from "react";
import { getRpcStatus } from "../api/session";
import { errorText } from "../lib/errors";
import type { RpcStatus } from "../shell/commands";

export const RPC_POLL_MS = 15_000;

/** Polls `rpc_status_cmd` while `active`; null while inactive or before the first answer. */
export function useRpcStatus(active: boolean, intervalMs = RPC_POLL_MS): RpcStatus | null {
  const [status, setStatus] = useState<RpcStatus | null>(null);

  useEffect(() => {
    if (!active) {
      setStatus(null);
      return;
    }
    let alive = true;
    const poll = () => {
      getRpcStatus().then(
        (answer) => {
          if (alive) setStatus(answer);
        },
        (e: unknown) => {
          if (!alive) return;
          setStatus((prev) => ({
            url: prev?.url ?? "",
            cluster: prev?.cluster ?? "unknown",
            ok: false,
            latency_ms: null,
            last_error: errorText(e),
          }));
        },
      );
    };
    poll();
    const id = setInterval(poll, intervalMs);
    return () => {
      alive = false;
      clearInterval(id);
    };
  }, [active, intervalMs]);

  return active ? status : null;
}
