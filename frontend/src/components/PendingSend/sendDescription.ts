// What an unsettled send does, in the page's words, from the members the back end recorded for its
// kind. A member that is missing or of another type is left out of the words rather than failing
// the notice: the signature alone still names the send.
import type { TFunction } from "i18next";
import { formatFullAmount } from "../../lib/format";
import type { PendingSend } from "../../shell/commands";

const textOf = (details: Record<string, unknown>, key: string): string => {
  const value = details[key];
  return typeof value === "string" ? value : "";
};

const numberOf = (details: Record<string, unknown>, key: string): number | null => {
  const value = details[key];
  return typeof value === "number" && Number.isInteger(value) && value >= 0 ? value : null;
};

/** The amount minted: in tokens when the decimals are known, else in the mint's smallest units. */
function mintedAmount(details: Record<string, unknown>): string {
  const raw = textOf(details, "amount");
  const decimals = numberOf(details, "decimals");
  if (!/^\d+$/.test(raw)) return "";
  return decimals === null ? raw : formatFullAmount(raw, decimals);
}

export function sendDescription(send: PendingSend, t: TFunction<"err">): string {
  const { details } = send;
  const mint = textOf(details, "mint");
  switch (send.kind) {
    case "mint_more":
      return t("pendingSend.what.mintMore", { amount: mintedAmount(details), mint });
    case "mint_create":
      return t("pendingSend.what.mintCreate", { mint });
    case "account_create":
      return t("pendingSend.what.accountCreate", { mint });
    case "account_freeze":
      return t(textOf(details, "action") === "thaw" ? "pendingSend.what.thaw" : "pendingSend.what.freeze", {
        account: textOf(details, "token_account"),
      });
    case "mint_authority":
      return t(textOf(details, "authority_type") === "freeze" ? "pendingSend.what.freezeAuthority" : "pendingSend.what.mintAuthority", { mint });
    case "pool_execute":
      return t("pendingSend.what.poolExecute", { plan: textOf(details, "plan_id") });
  }
}
