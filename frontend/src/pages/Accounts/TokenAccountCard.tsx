import { IconCoin, IconEdit } from "@tabler/icons-react";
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
import { reportError } from "../../lib/errorLog";
import { shortenAddress } from "../../lib/format";
import type { TokenAccount } from "../../shell/commands";
import classes from "./TokenAccountCard.module.css";
import { cardLabel, programLabelKey } from "./accountView";

export const TOKEN_ACCOUNT_CARD_HEIGHT = 200;

export interface TokenAccountCardProps {
  account: TokenAccount;
  onSend: (account: TokenAccount) => void;
  onDetails: (account: TokenAccount) => void;
  /** Why the balances could not be read from the chain: the stored balance is then marked. */
  notCurrent?: string | null;
}

export function TokenAccountCard({ account, onSend, onDetails, notCurrent = null }: TokenAccountCardProps) {
  const { t } = useTranslation("acc");
  const label = cardLabel(account);
  const title = <CardTitle clamp>{label.shown}</CardTitle>;

  return (
    <EntityCard aria-label={account.address}>
      <div>
        <CardHead>
          {label.full === null ? title : <LazyTooltip label={label.full}>{title}</LazyTooltip>}
          <CardButtons>
            <LazyTooltip label={t("sendTokens")}>
              <CardIconButton color="violet" className={classes.round} aria-label={t("sendTokens")} onClick={() => onSend(account)}>
                <IconCoin size={18} />
              </CardIconButton>
            </LazyTooltip>
            <CopyButton
              value={account.address}
              label={t("copyAccountAddress")}
              copiedLabel={t("copied")}
              plain
              aria-label="Copy account"
              className={classes.round}
              iconSize={18}
              onError={(e) => reportError("Copy account address failed", e, `Account address: ${account.address}`)}
            />
            <LazyTooltip label={t("detailsFreeze")}>
              <CardIconButton className={classes.round} aria-label={t("editAccount")} onClick={() => onDetails(account)}>
                <IconEdit size={18} />
              </CardIconButton>
            </LazyTooltip>
          </CardButtons>
        </CardHead>
        <CardText size="sm" dimmed>
          {shortenAddress(account.address)}
        </CardText>
      </div>
      <div>
        <CardDivider />
        <CardFacts>
          <div className={classes.balance} data-testid="balance" data-current={notCurrent === null}>
            <CardAmount raw={account.raw_balance} decimals={account.decimals}>
              {t("balance")}:
            </CardAmount>
            {notCurrent !== null && <NotCurrentMark label={t("balanceNotCurrent")} reason={notCurrent} />}
          </div>
          <CardText dimmed>
            {t("decimals")}: {account.decimals}
          </CardText>
        </CardFacts>
        <CardFacts className={classes.second}>
          <CardText>
            {t("owner")}: {shortenAddress(account.owner, 4, 4)}
          </CardText>
          <CardText className={account.is_frozen ? classes.frozen : classes.active} data-testid="status">
            {t(account.is_frozen ? "statusFrozen" : "statusActive")} ({t(programLabelKey(account.program)).toUpperCase()})
          </CardText>
        </CardFacts>
      </div>
    </EntityCard>
  );
}
