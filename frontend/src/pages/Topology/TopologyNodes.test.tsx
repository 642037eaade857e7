import { ActionIcon, Group, Text } from "@mantine/core";
import { readFileSync } from "node:fs";
import { IconExternalLink } from "@tabler/icons-react";
import { screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Handle, Position, ReactFlowProvider, type NodeProps } from "@xyflow/react";
import type { ReactElement, ReactNode } from "react";
import { Link, MemoryRouter, Route, Routes } from "react-router";
import { describe, expect, it } from "vitest";
import { AmountText } from "../../components/AmountText/AmountText";
import { PAGES } from "../../lib/pages";
import { theme } from "../../lib/theme";
import { renderWithProviders } from "../../test/render";
import { accountLabel, type TokenAccountGraphNode } from "./graph";
import { accountNodePath, BoxNode, TokenAccountNode, WalletNode, walletNodePath } from "./TopologyNodes";
import classes from "./TopologyNodes.module.css";

const BOX = { id: "b1", title: "Main", description: "" };
const WALLET = { id: "w1", box_id: "b1", box_title: "Main & more", title: "Alice", public_key: "pk", key_scheme: "solana_ed25519" };
const ACCOUNT = { owner: "pk", address: "acc1", mint: "m1", token_symbol: "PLM", raw_balance: 123456, decimals: 2, is_frozen: false, program: "classic" };
const ACCOUNT_DATA: TokenAccountGraphNode["data"] = { kind: "tokenAccount", account: ACCOUNT, walletId: "w1", boxId: "b1", walletTitle: "Alice" };

const props = (data: unknown) => ({ id: "n", data, type: "box", selected: false, isConnectable: true, zIndex: 0 }) as unknown as NodeProps<never>;

// The nodes as they were written with Mantine's own components.
function MantineFrame({ children, to, linkLabel }: { children: ReactNode; to: string; linkLabel?: string }) {
  return (
    <div>
      <Handle type="target" position={Position.Top} />
      <Group gap="xs" justify="space-between" wrap="nowrap">
        {children}
        <ActionIcon component={Link} to={to} size="xs" variant="subtle" className="nodrag" aria-label={linkLabel}>
          <IconExternalLink size={14} />
        </ActionIcon>
      </Group>
      <Handle type="source" position={Position.Bottom} />
    </div>
  );
}

// What each class of the nodes' style sheet declares, by the name the build gives the class.
const SHEET = readFileSync(`${import.meta.dirname}/TopologyNodes.module.css`, "utf8").replace(/\/\*[\s\S]*?\*\//g, "");
const DECLARED = new Map<string, string[]>(
  [...SHEET.matchAll(/([^{}]+)\{([^}]*)\}/g)].map(([, selector = "", body = ""]) => {
    const names = [...new Set(selector.trim().split(".").filter(Boolean))];
    if (names.length !== 1) throw new Error(`not a rule of one class: ${selector.trim()}`);
    return [classes[names[0]!]!, declarations(body)];
  }),
);

function declarations(text: string): string[] {
  return text
    .split(";")
    .map((d) => d.trim().replace(/\s*:\s*/, ": "))
    .filter(Boolean)
    .map((d) => d.replaceAll("--mantine-primary-color-", `--mantine-color-${theme.primaryColor}-`))
    .sort();
}

// The markup with what each element's inline style and its classes of the nodes' sheet declare
// written as one sorted inline style, so that the two ways of giving an element its variables
// compare equal.
function resolved(html: string): string {
  const root = document.createElement("div");
  root.innerHTML = html;
  for (const element of root.querySelectorAll("*")) {
    const own = [...element.classList].filter((name) => DECLARED.has(name));
    const styles = [...declarations(element.getAttribute("style") ?? ""), ...own.flatMap((name) => DECLARED.get(name)!)].sort();
    element.classList.remove(...own);
    element.removeAttribute("style");
    if (styles.length) element.setAttribute("style", styles.join("; "));
  }
  return root.innerHTML;
}

function rendered(node: ReactElement): string {
  const { getByTestId, unmount } = renderWithProviders(
    <MemoryRouter>
      <ReactFlowProvider>
        <div data-testid="node">{node}</div>
      </ReactFlowProvider>
    </MemoryRouter>,
  );
  const html = getByTestId("node").innerHTML;
  unmount();
  return html;
}

const markup = (node: ReactElement) => resolved(rendered(node));

describe("Topology nodes", () => {
  it.each([
    [
      "box",
      <BoxNode {...props({ kind: "box", box: BOX, label: "Main" })} />,
      <MantineFrame to={PAGES.wallets.to(BOX)}>
        <Text size="sm" lineClamp={1} fw={600} title="Main">
          Main
        </Text>
      </MantineFrame>,
    ],
    [
      "wallet",
      <WalletNode {...props({ kind: "wallet", wallet: WALLET, label: "Alice" })} />,
      <MantineFrame to={walletNodePath(WALLET)}>
        <Text size="sm" lineClamp={1} fw={500}>
          Alice
        </Text>
      </MantineFrame>,
    ],
    [
      "token account",
      <TokenAccountNode {...props(ACCOUNT_DATA)} />,
      <MantineFrame to={accountNodePath(ACCOUNT_DATA)} linkLabel="Open accounts list">
        <AmountText raw={ACCOUNT.raw_balance} decimals={ACCOUNT.decimals} size="xs" c="dimmed">
          {accountLabel(ACCOUNT.token_symbol, ACCOUNT.mint)}{" "}
        </AmountText>
      </MantineFrame>,
    ],
  ])("draws a %s node as Mantine's components would, with no inline style", (_, node, mantine) => {
    expect(markup(node)).toBe(markup(mantine));
    expect(rendered(node)).not.toContain("style=");
  });

  it("opens the page of what a node shows from its link, and shows the full amount on hover", async () => {
    const user = userEvent.setup();
    renderWithProviders(
      <MemoryRouter>
        <ReactFlowProvider>
          <Routes>
            <Route path="/" element={<TokenAccountNode {...props(ACCOUNT_DATA)} />} />
            <Route path="/boxes/:box/wallets/:wallet/accounts" element={<p>accounts page</p>} />
          </Routes>
        </ReactFlowProvider>
      </MemoryRouter>,
    );
    await user.hover(screen.getByText(/PLM/));
    expect(await screen.findByRole("tooltip")).toHaveTextContent("1,234.56");
    await user.click(screen.getByRole("link", { name: "Open accounts list" }));
    expect(screen.getByText("accounts page")).toBeInTheDocument();
  });
});
