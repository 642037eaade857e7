// The transaction log as a sortable, paginated table with a search box. Read once per visit.
import { TextInput, useMantineColorScheme, useMantineTheme } from "@mantine/core";
import { IconSearch } from "@tabler/icons-react";
import {
  ClientSideRowModelModule,
  colorSchemeDark,
  colorSchemeLight,
  ModuleRegistry,
  PaginationModule,
  themeQuartz,
  type ColDef,
} from "ag-grid-community";
import { AgGridReact } from "ag-grid-react";
import { useEffect, useMemo, useState } from "react";
import { listTransactions } from "../../api/transactions";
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

export function TransactionsGridPage() {
  const [records, setRecords] = useState<TransactionRecord[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [search, setSearch] = useState("");
  const answers = useStaleGuard(null);
  const { colorScheme } = useMantineColorScheme();
  const mantine = useMantineTheme();

  // The analytics is the other view of this log: its engine starts once the table is drawn.
  useEffect(() => warmAnalyticsWhenIdle(), []);

  useEffect(() => {
    const isCurrent = answers.begin();
    setLoading(true);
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
      <AgGridReact<TransactionRecord>
        theme={theme}
        rowData={rows}
        columnDefs={COLUMNS}
        loading={loading}
        overlayLoadingTemplate={LOADING_OVERLAY}
        animateRows
        pagination
        paginationPageSize={25}
        paginationPageSizeSelector={PAGE_SIZES}
        suppressCellFocus
      />
    </ReportFrame>
  );
}
