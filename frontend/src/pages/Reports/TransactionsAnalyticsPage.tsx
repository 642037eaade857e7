// The transaction log grouped and summed by the analytics engine, which runs as WebAssembly in
// a worker. Read once per visit; the engine starts once per page script.
//
// Most of a visit is the viewer's own work. What the page adds is kept off its path: the log is
// read from the page's first commit on, the viewer element is made as soon as it is defined
// (while the log is still read), the table is handed to it in the task the log arrives in, and
// the page renders again only once, when loading ends with the viewer's first draw of the table
// (its count, and the placeholder taken away), not while the log is read or the viewer works.
import "@finos/perspective-viewer/dist/css/themes.css";
import { Group, Loader, Text, useComputedColorScheme } from "@mantine/core";
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { listTransactions } from "../../api/transactions";
import { errorText } from "../../lib/errors";
import { RefreshScope, useRefreshListener } from "../../lib/refresh";
import type { TransactionRecord } from "../../shell/commands";
import { bootstrapAnalytics, engineWorker, makeTable, whenViewerDefined } from "./analyticsEngine";
import { analyticsView, engineRows, viewerTheme, type ColorScheme } from "./analyticsTable";
import { borrowViewer, giveBack, rethemeViewer, showRowsInViewer, type ViewerElement } from "./analyticsViewer";
import { ReportFrame, ReportHeader } from "./ReportHeader";
import { settleThenRead } from "./settlement";

// A viewer that goes is given back for a later visit (./analyticsViewer.ts), with the table it shows.
function dropShownViewer(element: ViewerElement | null): void {
  if (element !== null) giveBack(element);
}

const FILL = { width: "100%", height: "100%" } as const;
const OVER = { position: "absolute", inset: 0 } as const;

export function TransactionsAnalyticsPage() {
  const [records, setRecords] = useState<TransactionRecord[]>([]);
  // Loading from the first paint: the read starts with the page.
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [viewerReady, setViewerReady] = useState(false);
  const host = useRef<HTMLDivElement>(null);
  // The viewer of this visit once it has been given its table, and the colour scheme its
  // configuration carries: a change of scheme re-themes it.
  const viewer = useRef<ViewerElement | null>(null);
  // Read at once, not in an effect: an effect would render the page again while the log is read.
  const scheme = useComputedColorScheme("light", { getInitialValueInEffect: false });
  const schemeNow = useRef<ColorScheme>(scheme);
  const themed = useRef<ColorScheme>(scheme);
  const [reads, setReads] = useState(0);
  // A refresh settles the transfers whose outcome was unknown, then reads the log again.
  useRefreshListener(RefreshScope.ALL, () => settleThenRead(() => setReads((n) => n + 1)));

  // Before the first paint: the log's read is the first thing the visit waits for.
  useLayoutEffect(() => {
    let shown = true;
    let element: ViewerElement | null = null;
    const into = host.current;
    // The records read, and the viewer in place of the placeholder, are shown when loading ends:
    // the page renders once then, not while the log is read or the viewer works.
    let list: TransactionRecord[] = [];
    const run = async () => {
      let failure: string | null = null;
      // A refresh shows the read again; the first visit is loading from its first paint.
      if (reads > 0) {
        setLoading(true);
        setError(null);
      }
      // The page's part of a visit, for the pages bench's profile: from here to the log's arrival.
      performance.mark("pelmor:analytics-visit");
      // The engine starts while the log is read: its WebAssembly takes longer than the read.
      const starting = bootstrapAnalytics();
      const engineStarting = starting.then(() => engineWorker());
      const reading = listTransactions();
      // The viewer's element is placed while the log is read; a first one's making is a long run.
      const viewing = starting
        .then(() => whenViewerDefined())
        .then(() => {
          if (!shown || into === null) return;
          element = borrowViewer(into);
        });
      // Each is awaited below; a failure before then is reported there, not as an unhandled rejection.
      for (const step of [engineStarting, viewing]) step.catch(() => {});
      try {
        list = await reading;
        performance.mark("pelmor:analytics-read");
        if (!shown) return;
        await viewing;
        if (!shown) return;
        const engine = await engineStarting;
        if (!shown || element === null) return;
        const { rows, mixedUnits, amountDigits } = engineRows(list);
        // The viewer takes the table while the engine makes it, or keeps the one it shows of these rows.
        const given = element;
        themed.current = schemeNow.current;
        const showing = showRowsInViewer(
          given,
          { engine, rows, make: () => makeTable(engine, rows) },
          analyticsView({ mixedUnits, amountDigits }, themed.current),
        );
        showing.done.catch((e: unknown) => {
          // A table that could not be made is reported below, once; a viewer that went meanwhile reports nothing.
          showing.table.then(() => viewer.current === given && console.error("[perspective] error", e), () => {});
        });
        viewer.current = given;
        // A table made after the page was left is its viewer's all the same, kept for a later visit.
        await showing.table;
        if (!shown) return;
        // Loading ends when the viewer draws the table, not when the engine has made it: the
        // placeholder over the viewer then goes in the frame that draws the table, and the area
        // is painted once instead of once empty and again with the table. A viewer that cannot
        // load it has reported that above; the page then ends its loading all the same.
        await showing.shown.catch(() => {});
      } catch (e) {
        if (!shown) return;
        console.error("[perspective] error", e);
        viewer.current = null;
        dropShownViewer(element);
        element = null;
        list = [];
        // A command's failure is its text; the page's and the engine's are "Error: " and their message.
        failure = errorText(e, { named: true });
      } finally {
        if (shown) {
          // Committed at once, in the task that shows the viewer's table (see above).
          flushSync(() => {
            if (failure !== null) setError(failure);
            setRecords(list);
            setLoading(false);
            setViewerReady(element !== null);
          });
        }
      }
    };
    void run();
    return () => {
      shown = false;
      viewer.current = null;
      setViewerReady(false);
      dropShownViewer(element);
    };
  }, [reads]);

  useEffect(() => {
    schemeNow.current = scheme;
    const element = viewer.current;
    if (element === null || themed.current === scheme) return;
    themed.current = scheme;
    rethemeViewer(element, viewerTheme(scheme)).catch(() => {});
  }, [scheme]);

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
      <div style={{ ...FILL, position: "relative" }}>
        <div ref={host} style={FILL} data-testid="analytics-viewer" />
        {viewerReady ? null : (
          <Group justify="center" gap="xs" style={OVER}>
            <Loader size="sm" />
            <Text c="dimmed">Bootstrapping Perspective…</Text>
          </Group>
        )}
      </div>
    </ReportFrame>
  );
}
