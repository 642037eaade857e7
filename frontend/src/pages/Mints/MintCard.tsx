import { Loader } from "@mantine/core";
import { IconCoins, IconEdit, IconKey } from "@tabler/icons-react";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { CopyButton } from "../../components/CopyButton/CopyButton";
import {
  CardAmount,
  CardButtons,
  CardDivider,
  CardFacts,
  CardHead,
  CardIconButton,
  CardText,
  CardTitle,
  EntityCard,
} from "../../components/EntityCard/EntityCard";
import { LazyTooltip } from "../../components/LazyTooltip/LazyTooltip";
import { NotCurrentMark } from "../../components/NotCurrentMark/NotCurrentMark";
import { failureMessage } from "../../lib/errorLog";
import { shortenAddress } from "../../lib/format";
import type { MintWithSupply } from "../../shell/commands";
import { mintDecimals } from "../../shell/commands/mints";
import classes from "./MintCard.module.css";

export const MINT_CARD_HEIGHT = 200;

/** A mint of the list and its supply, `supplyPending` while the supply is being read. */
export type ListedMint = MintWithSupply & { supplyPending?: boolean };

export interface MintCardProps {
  mint: ListedMint;
  onMintMore: (mint: MintWithSupply) => void;
  onChangeAuthority: (mint: MintWithSupply) => void;
  onEdit: (mint: MintWithSupply) => void;
}

// The card's icon buttons keep the plain look: no round background under the pointer.
function IconButton({ label, tooltip, onClick, children }: { label: string; tooltip: string; onClick: () => void; children: ReactNode }) {
  return (
    <LazyTooltip label={tooltip} withArrow>
      <CardIconButton aria-label={label} onClick={onClick}>
        {children}
      </CardIconButton>
    </LazyTooltip>
  );
}

/** One listed mint: symbol, address, decimals and on-chain supply, and what can be done with it. */
export function MintCard({ mint, onMintMore, onChangeAuthority, onEdit }: MintCardProps) {
  const { t } = useTranslation("mc");
  return (
    <EntityCard aria-label={mint.symbol}>
      <div>
        <CardHead>
          <CardTitle className={classes.symbol}>{mint.symbol}</CardTitle>
          <CardButtons>
            <IconButton label="Mint more" tooltip={t("mintMore")} onClick={() => onMintMore(mint)}>
              <IconCoins size={18} color="var(--mantine-color-violet-6)" />
            </IconButton>
            {mint.address !== "" && (
              <CopyButton value={mint.address} label={t("copyMintAddress")} copiedLabel={t("copied")} plain aria-label="Copy" />
            )}
            <IconButton label="Change authority" tooltip={t("changeAuthority")} onClick={() => onChangeAuthority(mint)}>
              <IconKey size={18} />
            </IconButton>
            <IconButton label="Edit" tooltip={t("edit")} onClick={() => onEdit(mint)}>
              <IconEdit size={18} />
            </IconButton>
          </CardButtons>
        </CardHead>
        <CardText size="sm" dimmed>
          {shortenAddress(mint.address)}
        </CardText>
      </div>
      <div>
        <CardDivider space="sm" />
        <CardFacts wrap>
          <CardText dimmed data-testid="decimals">
            {t("decimals")}: {mintDecimals(mint)}
          </CardText>
          {mint.chain_decimals != null && mint.chain_decimals !== mint.decimals && (
            <CardText className={classes.mismatch} data-testid="decimals-mismatch">
              {t("listDecimals", { decimals: mint.decimals })}
            </CardText>
          )}
          {mint.supplyPending ? (
            <div className={classes.unread} data-testid="supply" aria-busy="true">
              <CardText dimmed>{t("totalSupply")}:</CardText>
              <Loader size={10} color="gray" />
            </div>
          ) : mint.supply !== null ? (
            <CardAmount raw={mint.supply} decimals={mintDecimals(mint)} data-testid="supply">
              {t("totalSupply")}:
            </CardAmount>
          ) : (
            <div className={classes.unread} data-testid="supply">
              <CardText dimmed>{t("totalSupply")}: –</CardText>
              {mint.supply_error && <NotCurrentMark label={t("supplyNotRead")} reason={failureMessage(mint.supply_error)} />}
            </div>
          )}
          <CardText className={classes.id}>ID: {shortenAddress(mint.id, 4, 4)}</CardText>
        </CardFacts>
      </div>
    </EntityCard>
  );
}
