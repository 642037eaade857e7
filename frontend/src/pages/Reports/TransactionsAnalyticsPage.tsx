// The transaction log grouped and summed by the analytics engine, which runs as WebAssembly in
// a worker. Read once per visit; the engine starts once per page script.
import "@finos/perspective-viewer/dist/css/themes.css";
import { Group, Loader, Text } from "@mantine/core";
import { useEffect, useRef, useState } from "react";
import { listTransactions } from "../../api/transactions";
import { RefreshScope, useRefreshListener } from "../../lib/refresh";
import type { TransactionRecord } from "../../shell/commands";
import {
  bootstrapAnalytics,
  engineWorker,
  makeTable,
  VIEW_CONFIG,
  whenViewerDefined,
  type EngineTable,
} from "./analyticsEngine";
import { ReportFrame, ReportHeader } from "./ReportHeader";
import { settleThenRead } from "./settlement";

// A command's failure is its text; the page's and the engine's are "Error: " and their message.
function failureText(e: unknown): string {
  return typeof e === "string" ? e : String(e);
}

function dropTable(table: EngineTable | null): void {
  table?.delete({ lazy: true }).catch(() => {});
}

/**
 * The viewer element, handed the table (while it is still being made) and the view
 * configuration together: the viewer then makes its view once, grouped, instead of first a view
 * of every row and then the grouped one. Its view goes with it.
 */
function AnalyticsViewer({ table }: { table: Promise<EngineTable> | null }) {
  const host = useRef<HTMLDivElement>(null);
  const viewer = useRef<HTMLElement & { load(t: unknown): Promise<unknown>; restore(c: unknown): Promise<unknown>; delete(): Promise<unknown> }>(null);

  useEffect(() => {
    const element = document.createElement("perspective-viewer");
    element.style.width = "100%";
    element.style.height = "100%";
    host.current?.appendChild(element);
    viewer.current = element;
    return () => {
      viewer.current = null;
      element.delete().catch(() => {});
      element.remove();
    };
  }, []);

  useEffect(() => {
    const element = viewer.current;
    if (!element || !table) return;
    let shown = true;
    // The configuration is restored while the table loads (restore waits for load); it reaches
    // the viewer before the table does, so the first view made is the configured one.
    Promise.all([element.load(table), element.restore(VIEW_CONFIG)]).catch((e: unknown) => {
      // A table that could not be made is the page's to report; a viewer that went meanwhile reports nothing.
      if (shown && !tableFailed.has(table)) console.error("[perspective] error", e);
    });
    return () => {
      shown = false;
    };
  }, [table]);

  return <div ref={host} style={{ width: "100%", height: "100%" }} data-testid="analytics-viewer" />;
}

// Tables whose making failed: the page reports those failures itself.
const tableFailed = new WeakSet<Promise<EngineTable>>();

export function TransactionsAnalyticsPage() {
  const [records, setRecords] = useState<TransactionRecord[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [table, setTable] = useState<Promise<EngineTable> | null>(null);
  const [viewerReady, setViewerReady] = useState(false);
  const held = useRef<EngineTable | null>(null);
  const [reads, setReads] = useState(0);
  // A refresh settles the transfers whose outcome was unknown, then reads the log again.
  useRefreshListener(RefreshScope.ALL, () => settleThenRead(() => setReads((n) => n + 1)));

  useEffect(() => {
    let shown = true;
    const run = async () => {
      setLoading(true);
      setError(null);
      // The engine starts while the log is read: its WebAssembly takes longer than the read.
      const starting = bootstrapAnalytics();
      const engineStarting = starting.then(() => engineWorker());
      // Awaited below; a failure before then is reported there, not as an unhandled rejection.
      engineStarting.catch(() => {});
      try {
        const list = await listTransactions();
        if (!shown) return;
        setRecords(list);
        await starting;
        if (!shown) return;
        await whenViewerDefined();
        if (!shown) return;
        setViewerReady(true);
        const engine = await engineStarting;
        if (!shown) return;
        dropTable(held.current);
        held.current = null;
        const making = makeTable(engine, list);
        making.catch(() => tableFailed.add(making));
        // The viewer takes the table while the engine makes it.
        setTable(making);
        const made = await making;
        if (!shown) {
          // Made after the page was left: no viewer takes it.
          dropTable(made);
          return;
        }
        held.current = made;
      } catch (e) {
        if (!shown) return;
        console.error("[perspective] error", e);
        setRecords([]);
        setTable(null);
        setViewerReady(false);
        setError(failureText(e));
      } finally {
        if (shown) setLoading(false);
      }
    };
    void run();
    return () => {
      shown = false;
      setViewerReady(false);
      dropTable(held.current);
      held.current = null;
    };
  }, [reads]);

  return (
    <ReportFrame
      header={
        <ReportHeader
          title="Transactions (Perspective)"
          status={loading ? "Loading…" : `${records.length} records`}
          error={error}
          aside={loading ? <Loader size="sm" /> : null}
        />
      }
    >
      {viewerReady ? (
        <AnalyticsViewer table={table} />
      ) : (
        <Group justify="center" gap="xs" h="100%">
          <Loader size="sm" />
          <Text c="dimmed">Bootstrapping Perspective…</Text>
        </Group>
      )}
    </ReportFrame>
  );
}
