// The three kinds of node: one row with the node's text and a link into the page of what it
// shows, between a target handle on top and a source handle below.
//
// The row is written as the elements Mantine's Group, Text and ActionIcon would make (the same
// classes, attributes and style variables) rather than through those components: a screen of the
// graph draws some thirty nodes at once, and resolving their props and styles was the larger part
// of the graph's first frame and of its redraw once the library has measured the nodes.
import { ActionIcon, Group, Text, UnstyledButton } from "@mantine/core";
import { IconExternalLink } from "@tabler/icons-react";
import { Handle, Position, type NodeProps } from "@xyflow/react";
import type { CSSProperties, ReactNode } from "react";
import { Link } from "react-router";
import { PAGES } from "../../lib/pages";
import { theme } from "../../lib/theme";
import { LazyTooltip } from "../../components/LazyTooltip/LazyTooltip";
import { formatCompactAmount, formatFullAmount } from "../../lib/format";
import { accountLabel, type BoxGraphNode, type TokenAccountGraphNode, type WalletGraphNode } from "./graph";

// <Group gap="xs" justify="space-between" wrap="nowrap">
const ROW_CLASS = `${Group.classes.root} mantine-Group-root`;
const ROW_STYLE = {
  "--group-gap": "var(--mantine-spacing-xs)",
  "--group-align": "center",
  "--group-justify": "space-between",
  "--group-wrap": "nowrap",
} as CSSProperties;

// <ActionIcon component={Link} size="xs" variant="subtle" className="nodrag">
const LINK_CLASS =
  `mantine-focus-auto mantine-active nodrag ${ActionIcon.classes.root} mantine-ActionIcon-root ` +
  `${UnstyledButton.classes.root} mantine-UnstyledButton-root`;
const LINK_ICON_CLASS = `${ActionIcon.classes.icon} mantine-ActionIcon-icon`;
const LINK_STYLE = {
  "--ai-size": "var(--ai-size-xs)",
  "--ai-bg": "transparent",
  "--ai-hover": `var(--mantine-color-${theme.primaryColor}-light-hover)`,
  "--ai-color": `var(--mantine-color-${theme.primaryColor}-light-color)`,
  "--ai-bd": "calc(0.0625rem * var(--mantine-scale)) solid transparent",
} as CSSProperties;

const TEXT_CLASS = `mantine-focus-auto ${Text.classes.root} mantine-Text-root`;
// <Text size="sm" lineClamp={1} fw={600 | 500}>
const titleStyle = (fontWeight: number) =>
  ({
    "--text-fz": "var(--mantine-font-size-sm)",
    "--text-lh": "var(--mantine-line-height-sm)",
    "--text-line-clamp": 1,
    fontWeight,
  }) as CSSProperties;
const BOX_TITLE_STYLE = titleStyle(600);
const WALLET_TITLE_STYLE = titleStyle(500);
// <AmountText size="xs" c="dimmed">: a Text span with the help cursor.
const AMOUNT_STYLE = {
  "--text-fz": "var(--mantine-font-size-xs)",
  "--text-lh": "var(--mantine-line-height-xs)",
  cursor: "help",
  color: "var(--mantine-color-dimmed)",
} as CSSProperties;

function NodeFrame({ children, to, linkLabel }: { children: ReactNode; to: string; linkLabel?: string }) {
  return (
    <div>
      <Handle type="target" position={Position.Top} />
      <div style={ROW_STYLE} className={ROW_CLASS}>
        {children}
        {/* "nodrag": a press on the link opens it instead of starting to move the node. */}
        <Link to={to} style={LINK_STYLE} className={LINK_CLASS} data-variant="subtle" data-size="xs" aria-label={linkLabel}>
          <span className={LINK_ICON_CLASS}>
            <IconExternalLink size={14} />
          </span>
        </Link>
      </div>
      <Handle type="source" position={Position.Bottom} />
    </div>
  );
}

function Title({ text, style, title }: { text: string; style: CSSProperties; title?: string }) {
  return (
    <p style={style} className={TEXT_CLASS} data-size="sm" data-line-clamp="true" title={title}>
      {text}
    </p>
  );
}

export function BoxNode({ data }: NodeProps<BoxGraphNode>) {
  const text = data.label || data.box.title;
  return (
    <NodeFrame to={PAGES.wallets.to(data.box)}>
      <Title text={text} style={BOX_TITLE_STYLE} title={text} />
    </NodeFrame>
  );
}

export function walletNodePath(wallet: WalletGraphNode["data"]["wallet"]): string {
  return PAGES.wallets.to({ id: wallet.box_id, title: wallet.box_title }, wallet.id);
}

export function WalletNode({ data }: NodeProps<WalletGraphNode>) {
  return (
    <NodeFrame to={walletNodePath(data.wallet)}>
      <Title text={data.label || data.wallet.title} style={WALLET_TITLE_STYLE} />
    </NodeFrame>
  );
}

export function accountNodePath(data: TokenAccountGraphNode["data"]): string {
  return PAGES.accounts.to({ boxId: data.boxId, walletId: data.walletId, title: data.walletTitle, accountAddress: data.account.address });
}

export function TokenAccountNode({ data }: NodeProps<TokenAccountGraphNode>) {
  const { account } = data;
  return (
    <NodeFrame to={accountNodePath(data)} linkLabel="Open accounts list">
      <LazyTooltip label={formatFullAmount(account.raw_balance, account.decimals)} position="top" withArrow openDelay={300}>
        <span style={AMOUNT_STYLE} className={TEXT_CLASS} data-size="xs">
          {accountLabel(account.token_symbol, account.mint)} {formatCompactAmount(account.raw_balance, account.decimals)}
        </span>
      </LazyTooltip>
    </NodeFrame>
  );
}

// Kept at module level: the graph library redraws every node when this object changes.
export const NODE_TYPES = { box: BoxNode, wallet: WalletNode, tokenAccount: TokenAccountNode };
