// The transaction log as a sortable, paginated table with a search box. Read once per visit.
//
// The grid is driven through the library's own interface rather than its React wrapper, which
// draws every header, row and cell as a component of its own and took one and a half to two
// times as long to show the first rows. The page's first frame, the making of the grid and its
// first rows are three tasks: as one (the page's code is loaded ahead, so choosing the page
// draws it in the same task) they held the window for 0.3-0.7 s. The log is read meanwhile.
import { TextInput, useMantineColorScheme, useMantineTheme } from "@mantine/core";
import { IconSearch } from "@tabler/icons-react";
import {
  ClientSideRowModelModule,
  colorSchemeDark,
  colorSchemeLight,
  createGrid,
  ModuleRegistry,
  PaginationModule,
  themeQuartz,
  type ColDef,
  type GridApi,
  type GridOptions,
  type Theme,
} from "ag-grid-community";
import { useEffect, useMemo, useRef, useState } from "react";
import { listTransactions } from "../../api/transactions";
import { afterNextPaint } from "../../app/frameLoader";
import { errorText } from "../../lib/errors";
import { useStaleGuard } from "../../lib/staleGuard";
import type { TransactionRecord } from "../../shell/commands";
import { ReportFrame, ReportHeader } from "./ReportHeader";
import { warmAnalyticsWhenIdle } from "./warmUp";
import { filterTransactions, formatAmount, formatLamports, formatTime } from "./transactions";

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

export function TransactionsGridPage() {
  const [records, setRecords] = useState<TransactionRecord[]>([]);
  // Loading from the first paint: the read starts with the page.
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [search, setSearch] = useState("");
  const answers = useStaleGuard(null);
  const { colorScheme } = useMantineColorScheme();
  const mantine = useMantineTheme();

  // The analytics is the other view of this log: its engine starts once the table is drawn.
  useEffect(() => warmAnalyticsWhenIdle(), []);

  useEffect(() => {
    const isCurrent = answers.begin();
    listTransactions().then(
      (list) => {
        if (!isCurrent()) return;
        setRecords(list);
        setLoading(false);
      },
      (e: unknown) => {
        console.warn("Failed to load transactions:", e);
        if (!isCurrent()) return;
        setRecords([]);
        setError(errorText(e));
        setLoading(false);
      },
    );
  }, [answers]);

  const theme = useMemo(
    () =>
      themeQuartz.withPart(colorScheme === "dark" ? colorSchemeDark : colorSchemeLight).withParams({
        fontFamily: mantine.fontFamily ?? "inherit",
        accentColor: mantine.colors.violet[6],
        spacing: 6,
        borderRadius: 6,
      }),
    [colorScheme, mantine],
  );
  const rows = useMemo(() => filterTransactions(records, search), [records, search]);

  const host = useRef<HTMLDivElement>(null);
  const grid = useRef<GridApi<TransactionRecord> | null>(null);
  const shown = useRef<Shown>({ rowData: rows, loading, theme });
  useEffect(() => {
    shown.current = { rowData: rows, loading, theme };
    if (grid.current !== null) follow(grid.current, shown.current);
  }, [rows, loading, theme]);
  useEffect(() => {
    let created: GridApi<TransactionRecord> | null = null;
    let handing: ReturnType<typeof setTimeout> | undefined;
    const cancel = afterNextPaint(() => {
      if (host.current === null) return;
      // Made empty and loading: the rows read by then go over in a task of their own.
      const made = createGrid(host.current, { ...OPTIONS, rowData: [], loading: true, theme: shown.current.theme });
      created = made;
      handing = setTimeout(() => {
        grid.current = made;
        follow(made, shown.current);
      }, 0);
    });
    return () => {
      cancel();
      clearTimeout(handing);
      grid.current = null;
      created?.destroy();
    };
  }, []);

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
