// The three kinds of node: one row with the node's text and a link into the page of what it
// shows, between a target handle on top and a source handle below.
import { ActionIcon, Group, Text, type TextProps } from "@mantine/core";
import { IconExternalLink } from "@tabler/icons-react";
import { Handle, Position, type NodeProps } from "@xyflow/react";
import type { ReactNode } from "react";
import { Link } from "react-router";
import { AmountText } from "../../components/AmountText/AmountText";
import { walletsPathOf } from "../Boxes/BoxesPage";
import { accountLabel, type BoxGraphNode, type TokenAccountGraphNode, type WalletGraphNode } from "./graph";

function NodeFrame({ children, to, linkLabel }: { children: ReactNode; to: string; linkLabel?: string }) {
  return (
    <div>
      <Handle type="target" position={Position.Top} />
      <Group gap="xs" justify="space-between" wrap="nowrap">
        {children}
        {/* "nodrag": a press on the link opens it instead of starting to move the node. */}
        <ActionIcon component={Link} to={to} size="xs" variant="subtle" className="nodrag" aria-label={linkLabel}>
          <IconExternalLink size={14} />
        </ActionIcon>
      </Group>
      <Handle type="source" position={Position.Bottom} />
    </div>
  );
}

const oneLine: TextProps = { size: "sm", lineClamp: 1 };

export function BoxNode({ data }: NodeProps<BoxGraphNode>) {
  return (
    <NodeFrame to={walletsPathOf(data.box)}>
      <Text {...oneLine} fw={600} title={data.label || data.box.title}>
        {data.label || data.box.title}
      </Text>
    </NodeFrame>
  );
}

export function walletNodePath(wallet: WalletGraphNode["data"]["wallet"]): string {
  return `/boxes/${wallet.box_id}/wallets?title=${encodeURIComponent(wallet.box_title)}&walletId=${wallet.id}`;
}

export function WalletNode({ data }: NodeProps<WalletGraphNode>) {
  return (
    <NodeFrame to={walletNodePath(data.wallet)}>
      <Text {...oneLine} fw={500}>
        {data.label || data.wallet.title}
      </Text>
    </NodeFrame>
  );
}

export function accountNodePath(data: TokenAccountGraphNode["data"]): string {
  const base =
    `/boxes/${encodeURIComponent(data.boxId)}/wallets/${encodeURIComponent(data.walletId)}` +
    `/accounts?accountAddress=${encodeURIComponent(data.account.address)}`;
  return data.walletTitle === undefined ? base : `${base}&title=${encodeURIComponent(data.walletTitle)}`;
}

export function TokenAccountNode({ data }: NodeProps<TokenAccountGraphNode>) {
  const { account } = data;
  return (
    <NodeFrame to={accountNodePath(data)} linkLabel="Open accounts list">
      <AmountText raw={account.raw_balance} decimals={account.decimals} size="xs" c="dimmed">
        {accountLabel(account.token_symbol, account.mint)}{" "}
      </AmountText>
    </NodeFrame>
  );
}

// Kept at module level: the graph library redraws every node when this object changes.
export const NODE_TYPES = { box: BoxNode, wallet: WalletNode, tokenAccount: TokenAccountNode };
