#include "domains/account/records.h"

#include <cmath>

namespace pelmor::account {

command::OrderedJson to_json(const TokenAccountRow& row) {
    command::OrderedJson json = command::OrderedJson::object();
    json["owner"] = row.owner;
    json["address"] = row.address;
    json["mint"] = row.mint;
    json["token_symbol"] = row.token_symbol;
    json["balance"] = std::isfinite(row.balance) ? command::OrderedJson(row.balance) : command::OrderedJson(nullptr);
    json["raw_balance"] = row.raw_balance;
    json["decimals"] = row.decimals;
    json["is_frozen"] = row.is_frozen;
    json["program"] = row.program;
    return json;
}

command::OrderedJson to_json(const std::vector<TokenAccountRow>& rows) {
    command::OrderedJson list = command::OrderedJson::array();
    for (const auto& row : rows)
        list.push_back(to_json(row));
    return list;
}

command::OrderedJson to_json(const std::vector<WalletAccounts>& wallets) {
    command::OrderedJson answer = command::OrderedJson::object();
    for (const auto& wallet : wallets)
        answer[wallet.wallet_id] = to_json(wallet.accounts);
    return answer;
}

command::OrderedJson to_json(const AccountCounts& counts) {
    command::OrderedJson answer = command::OrderedJson::object();
    answer["all"] = counts.all;
    answer["mint"] = counts.listed;
    answer["ata"] = counts.unlisted;
    return answer;
}

}  // namespace pelmor::account
