// The transaction log as a sortable, paginated table with a search box. Read once per visit, and
// again on a refresh, which first settles the transfers whose outcome was unknown
// (./settlement.ts).
//
// The grid is driven through the library's own interface rather than its React wrapper, which
// draws every header, row and cell as a component of its own and took one and a half to two
// times as long to show the first rows. Making the grid is most of the page's work: made in one
// call, with its columns, paging panel and rows, it held the window for 0.2-0.3 s. It is made in
// steps, each a task of its own after a drawn frame, once a rehearsal out of sight
// (./gridRehearsal.ts) has run the library's code and put the theme's styles in the document.
// The log is read meanwhile.
import { TextInput, useMantineColorScheme, useMantineTheme } from "@mantine/core";
import { IconSearch } from "@tabler/icons-react";
import {
  ClientSideRowModelModule,
  createGrid,
  ModuleRegistry,
  PaginationModule,
  type ColDef,
  type GridApi,
  type GridOptions,
  type Theme,
} from "ag-grid-community";
import { useEffect, useMemo, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { listTransactions } from "../../api/transactions";
import { errorText } from "../../lib/errors";
import { useFirstLoad } from "../../lib/firstLoad";
import { runInFrames } from "../../lib/inFrames";
import { keepForWindow } from "../../lib/keptForWindow";
import { quietThread } from "../../lib/quietThread";
import { RefreshScope, useRefreshListener } from "../../lib/refresh";
import { useStaleGuard } from "../../lib/staleGuard";
import type { TransactionRecord } from "../../shell/commands";
import { expectedGridTheme, gridTheme, rehearseGrid, type GridParts } from "./gridRehearsal";
import { ReportFrame, ReportHeader } from "./ReportHeader";
import { settleThenRead } from "./settlement";
import { warmAnalyticsWhenIdle } from "./warmUp";
import { filterTransactions, formatAmount, formatLamports, formatTime, SAMPLE_RECORDS } from "./transactions";

ModuleRegistry.registerModules([ClientSideRowModelModule, PaginationModule]);

type Column = ColDef<TransactionRecord>;

const COLUMNS: Column[] = [
  { headerName: "Time", field: "timestamp", minWidth: 180, valueFormatter: (p) => formatTime(p.value) },
  { headerName: "Symbol", field: "symbol", minWidth: 100 },
  { headerName: "Direction", field: "direction", minWidth: 110 },
  { headerName: "Status", field: "status", minWidth: 110 },
  { headerName: "Amount", field: "amount", minWidth: 160, valueFormatter: (p) => (p.data ? formatAmount(p.data) : "") },
  { headerName: "Provider Fee", field: "provider_fee", minWidth: 140, valueFormatter: (p) => formatLamports(p.value) },
  { headerName: "From", field: "from_address", minWidth: 220 },
  { headerName: "To", field: "to_address", minWidth: 220 },
  { headerName: "Cluster", field: "cluster", minWidth: 110 },
  { headerName: "Watched", field: "watched_address", minWidth: 220 },
];

const PAGE_SIZES = [20, 25, 50, 100];
// The library's own parts of the paging panel, in its own order.
const PAGING_PANELS: NonNullable<GridOptions["paginationPanels"]> = ["pageSize", "rowSummary", "pageSummary"];
const LOADING_OVERLAY = '<span class="ag-overlay-loading-center">Loading...</span>';

const OPTIONS: GridOptions<TransactionRecord> = {
  columnDefs: COLUMNS,
  overlayLoadingTemplate: LOADING_OVERLAY,
  animateRows: true,
  pagination: true,
  paginationPageSize: 25,
  paginationPageSizeSelector: PAGE_SIZES,
  suppressCellFocus: true,
  // Only the rows on screen are drawn; the rest of a page of 25 (or 100) as it is scrolled to.
  rowBuffer: 0,
};

// The grid made out of sight before the first visit (./gridRehearsal.ts), with one made-up row.
const REHEARSAL: GridParts<TransactionRecord> = {
  options: OPTIONS,
  columnDefs: COLUMNS,
  pagingPanels: PAGING_PANELS,
  rows: SAMPLE_RECORDS.slice(0, 1),
};

/** Rehearses the grid out of sight ahead of a first visit, a step a frame (the page is loaded ahead when the window is quiet). */
export function whenLoadedAhead(): void {
  runInFrames(rehearseGrid(expectedGridTheme(), REHEARSAL));
}

/** What the grid shows of the page's state. */
interface Shown {
  rowData: TransactionRecord[];
  loading: boolean;
  theme: Theme;
}

// The grid takes an object option (rows, theme) given to it again as new, and draws it anew:
// only what changed is handed over.
function follow(grid: GridApi<TransactionRecord>, shown: Shown): void {
  if (grid.getGridOption("rowData") !== shown.rowData) grid.setGridOption("rowData", shown.rowData);
  if (grid.getGridOption("loading") !== shown.loading) grid.setGridOption("loading", shown.loading);
  if (grid.getGridOption("theme") !== shown.theme) grid.setGridOption("theme", shown.theme);
}

// Hands the grid what the page shows; the page's first load ends once the grid holds the rows read.
function show(grid: GridApi<TransactionRecord>, shown: Shown, endFirstLoad: () => void): void {
  follow(grid, shown);
  if (!shown.loading) endFirstLoad();
}

export function TransactionsGridPage() {
  const [records, setRecords] = useState<TransactionRecord[]>([]);
  // Loading from the first paint: the read starts with the page.
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [search, setSearch] = useState("");
  const [reads, setReads] = useState(0);
  const answers = useStaleGuard(null);
  const { colorScheme } = useMantineColorScheme();
  const mantine = useMantineTheme();

  // The page's first load, from its first paint until the rows read are in the grid: work that
  // waits for a quiet window (the analytics warm-up below) waits for its end too.
  const endFirstLoad = useFirstLoad();
  // The analytics is the other view of this log: its engine starts once the table is drawn.
  useEffect(() => warmAnalyticsWhenIdle(), []);

  useEffect(() => {
    const isCurrent = answers.begin();
    listTransactions().then(
      (list) => {
        if (!isCurrent()) return;
        // Drawn in this task: an update left to React's scheduler waited behind the grid's
        // making, a step a frame, and the rows came a step later than they could.
        flushSync(() => {
          setRecords(list);
          setLoading(false);
        });
      },
      (e: unknown) => {
        console.warn("Failed to load transactions:", e);
        if (!isCurrent()) return;
        setRecords([]);
        setError(errorText(e));
        setLoading(false);
      },
    );
  }, [answers, reads]);
  // The paths of the reports broadcast "all".
  useRefreshListener(RefreshScope.ALL, () => {
    setLoading(true);
    settleThenRead(() => setReads((n) => n + 1));
  });

  const theme = useMemo(() => gridTheme(colorScheme, mantine), [colorScheme, mantine]);
  const rows = useMemo(() => filterTransactions(records, search), [records, search]);

  const host = useRef<HTMLDivElement>(null);
  const grid = useRef<GridApi<TransactionRecord> | null>(null);
  const shown = useRef<Shown>({ rowData: rows, loading, theme });
  useEffect(() => {
    shown.current = { rowData: rows, loading, theme };
    if (grid.current !== null) show(grid.current, shown.current, endFirstLoad);
  }, [rows, loading, theme, endFirstLoad]);
  useEffect(() => {
    const into = host.current;
    if (into === null) return;
    let made: GridApi<TransactionRecord> | null = null;
    const cancel = runInFrames([
      // After the page's first paint: its first frame is not held up by the grid.
      () => {},
      ...rehearseGrid(shown.current.theme, REHEARSAL),
      // Made empty and loading; then its columns; then the rows read by then (later rows follow
      // as the read answers).
      () => {
        made = createGrid(into, { ...OPTIONS, columnDefs: [], rowData: [], loading: true, theme: shown.current.theme });
      },
      () => made?.setGridOption("columnDefs", COLUMNS),
      () => {
        if (made === null) return;
        grid.current = made;
        show(made, shown.current, endFirstLoad);
      },
    ]);
    return () => {
      cancel();
      grid.current = null;
      // Its rows and element are already out of the page; the grid's own teardown waits for a
      // quiet moment, so that the page chosen next is not kept from drawing by it. Until then it
      // is kept for the window, so that a document ending first (a test's) ends it while it can.
      const leaving = made;
      if (leaving !== null) {
        let unkeep = () => {};
        const drop = quietThread(() => {
          unkeep();
          leaving.destroy();
        });
        unkeep = keepForWindow(() => {
          drop();
          leaving.destroy();
        });
      }
    };
  }, [endFirstLoad]);

  // A failed read shows its reason where the count would be: "0 records" would claim an empty log.
  const status = error === null ? `${records.length} records` : "";
  return (
    <ReportFrame
      header={
        <ReportHeader
          title="Transactions"
          status={status}
          error={error}
          aside={
            <TextInput
              miw={260}
              placeholder="Search tx, address, symbol…"
              aria-label="Search transactions"
              leftSection={<IconSearch size={16} />}
              value={search}
              onChange={(e) => setSearch(e.currentTarget.value)}
            />
          }
        />
      }
    >
      <div ref={host} style={{ width: "100%", height: "100%" }} />
    </ReportFrame>
  );
}
