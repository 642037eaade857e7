// The three kinds of node: one row with the node's text and a link into the page of what it
// shows, between a target handle on top and a source handle below.
//
// The row is written as the elements Mantine's Group, Text and ActionIcon would make (the same
// classes and attributes) rather than through those components: a screen of the graph draws some
// thirty nodes at once, and resolving their props and styles was the larger part of the graph's
// first frame and of its redraw once the library has measured the nodes. Their style variables
// stand in classes (TopologyNodes.module.css), not inline: the web view keeps what it resolved for
// the inside of an element whose inline style sets variables until the page's style sheets change,
// so each visit's nodes stayed in memory after the graph was gone.
import { ActionIcon, Group, Text, UnstyledButton } from "@mantine/core";
import { IconExternalLink } from "@tabler/icons-react";
import { Handle, Position, type NodeProps } from "@xyflow/react";
import type { ReactNode } from "react";
import { Link } from "react-router";
import { PAGES } from "../../lib/pages";
import { LazyTooltip } from "../../components/LazyTooltip/LazyTooltip";
import { formatCompactAmount, formatFullAmount } from "../../lib/format";
import { accountLabel, type BoxGraphNode, type TokenAccountGraphNode, type WalletGraphNode } from "./graph";
import classes from "./TopologyNodes.module.css";

const ROW_CLASS = `${Group.classes.root} mantine-Group-root ${classes.row}`;

// "nodrag": a press on the link opens it instead of starting to move the node.
const LINK_CLASS =
  `mantine-focus-auto mantine-active nodrag ${ActionIcon.classes.root} mantine-ActionIcon-root ` +
  `${UnstyledButton.classes.root} mantine-UnstyledButton-root ${classes.link}`;
const LINK_ICON_CLASS = `${ActionIcon.classes.icon} mantine-ActionIcon-icon`;

const TEXT_CLASS = `mantine-focus-auto ${Text.classes.root} mantine-Text-root`;
const BOX_TITLE_CLASS = `${TEXT_CLASS} ${classes.boxTitle}`;
const WALLET_TITLE_CLASS = `${TEXT_CLASS} ${classes.walletTitle}`;
const AMOUNT_CLASS = `${TEXT_CLASS} ${classes.amount}`;

function NodeFrame({ children, to, linkLabel }: { children: ReactNode; to: string; linkLabel?: string }) {
  return (
    <div>
      <Handle type="target" position={Position.Top} />
      <div className={ROW_CLASS}>
        {children}
        <Link to={to} className={LINK_CLASS} data-variant="subtle" data-size="xs" aria-label={linkLabel}>
          <span className={LINK_ICON_CLASS}>
            <IconExternalLink size={14} />
          </span>
        </Link>
      </div>
      <Handle type="source" position={Position.Bottom} />
    </div>
  );
}

function Title({ text, className, title }: { text: string; className: string; title?: string }) {
  return (
    <p className={className} data-size="sm" data-line-clamp="true" title={title}>
      {text}
    </p>
  );
}

export function BoxNode({ data }: NodeProps<BoxGraphNode>) {
  const text = data.label || data.box.title;
  return (
    <NodeFrame to={PAGES.wallets.to(data.box)}>
      <Title text={text} className={BOX_TITLE_CLASS} title={text} />
    </NodeFrame>
  );
}

export function walletNodePath(wallet: WalletGraphNode["data"]["wallet"]): string {
  return PAGES.wallets.to({ id: wallet.box_id, title: wallet.box_title }, wallet.id);
}

export function WalletNode({ data }: NodeProps<WalletGraphNode>) {
  return (
    <NodeFrame to={walletNodePath(data.wallet)}>
      <Title text={data.label || data.wallet.title} className={WALLET_TITLE_CLASS} />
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
        <span className={AMOUNT_CLASS} data-size="xs">
          {accountLabel(account.token_symbol, account.mint)} {formatCompactAmount(account.raw_balance, account.decimals)}
        </span>
      </LazyTooltip>
    </NodeFrame>
  );
}

// Kept at module level: the graph library redraws every node when this object changes.
export const NODE_TYPES = { box: BoxNode, wallet: WalletNode, tokenAccount: TokenAccountNode };
