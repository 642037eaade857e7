import { Box, FloatingIndicator, Stack, Tabs } from "@mantine/core";
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { useSearchParams } from "react-router";
import { SolTransferTab } from "./SolTransferTab";
import { TokenTransferTab } from "./TokenTransferTab";
import classes from "./TransferPage.module.css";

type TabValue = "sol" | "spl";

/**
 * Sends SOL or tokens from the user's own wallets. Both tabs live as long as the page, so each
 * keeps what was typed while the other is shown.
 */
export function TransferPage() {
  // Both namespaces load with the page, so switching tabs never waits.
  useTranslation(["str", "sttc"]);
  const [params] = useSearchParams();
  const senderWalletId = params.get("senderWalletId");
  const accountAddress = params.get("accountAddress");
  // The link decides the first tab only; later changes of the query do not switch it.
  const [tab, setTab] = useState<TabValue>(() => (accountAddress !== null ? "spl" : "sol"));
  const [list, setList] = useState<HTMLDivElement | null>(null);
  const [tabs, setTabs] = useState<Partial<Record<TabValue, HTMLButtonElement | null>>>({});
  // One callback per tab for the page's life: a new one at each render would be called again
  // and set the state again, without end.
  const tabRef = useMemo(() => {
    const keep = (value: TabValue) => (node: HTMLButtonElement | null) =>
      setTabs((known) => (known[value] === node ? known : { ...known, [value]: node }));
    return { sol: keep("sol"), spl: keep("spl") };
  }, []);

  return (
    <Box maw={1100} mx="auto">
      <Tabs variant="none" value={tab} onChange={(v) => v && setTab(v as TabValue)} keepMounted>
        <Tabs.List ref={setList} className={classes.list} grow>
          <Tabs.Tab value="sol" ref={tabRef.sol} className={classes.tab}>
            SOL
          </Tabs.Tab>
          <Tabs.Tab value="spl" ref={tabRef.spl} className={classes.tab}>
            Token (SPL)
          </Tabs.Tab>
          <FloatingIndicator target={tabs[tab] ?? null} parent={list} className={classes.indicator} />
        </Tabs.List>
        <Tabs.Panel value="sol">
          <Stack>
            <SolTransferTab senderWalletId={senderWalletId} />
          </Stack>
        </Tabs.Panel>
        <Tabs.Panel value="spl">
          <Stack>
            <TokenTransferTab senderWalletId={senderWalletId} accountAddress={accountAddress} />
          </Stack>
        </Tabs.Panel>
      </Tabs>
    </Box>
  );
}
