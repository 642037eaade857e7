#include "domains/account/records.h"

#include <cmath>

namespace pelmor::account {

namespace {

// Members are appended in declared order with room made for all of them at once: at thousands of
// rows, growing each object a member at a time, copying its texts and searching it for a key that
// cannot be there yet took more than half the time of building the answer. A moved row gives its
// texts to the answer.
template <typename Row>
command::OrderedJson row_json(Row&& row) {
    command::OrderedJson json = command::OrderedJson::object();
    auto& members = json.get_ref<command::OrderedJson::object_t&>();
    members.reserve(9);
    auto add = [&members](const char* key, command::OrderedJson value) { members.emplace_back(key, std::move(value)); };
    add("owner", std::forward<Row>(row).owner);
    add("address", std::forward<Row>(row).address);
    add("mint", std::forward<Row>(row).mint);
    add("token_symbol", std::forward<Row>(row).token_symbol);
    add("balance", std::isfinite(row.balance) ? command::OrderedJson(row.balance) : command::OrderedJson(nullptr));
    add("raw_balance", row.raw_balance);
    add("decimals", row.decimals);
    add("is_frozen", row.is_frozen);
    add("program", std::forward<Row>(row).program);
    return json;
}

}  // namespace

command::OrderedJson to_json(const TokenAccountRow& row) { return row_json(row); }

command::OrderedJson to_json(const std::vector<TokenAccountRow>& rows) {
    command::OrderedJson list = command::OrderedJson::array();
    for (const auto& row : rows)
        list.push_back(to_json(row));
    return list;
}

command::OrderedJson to_json(std::vector<WalletAccounts>&& wallets) {
    command::OrderedJson answer = command::OrderedJson::object();
    auto& members = answer.get_ref<command::OrderedJson::object_t&>();
    members.reserve(wallets.size());
    for (auto& wallet : wallets) {
        command::OrderedJson list = command::OrderedJson::array();
        auto& items = list.get_ref<command::OrderedJson::array_t&>();
        items.reserve(wallet.accounts.size());
        for (auto& row : wallet.accounts)
            items.push_back(row_json(std::move(row)));
        // Each wallet comes once (the rows are grouped by wallet), so no member is looked up.
        members.emplace_back(std::move(wallet.wallet_id), std::move(list));
    }
    return answer;
}

command::OrderedJson to_json(std::vector<WalletAccountCount>&& counts) {
    command::OrderedJson answer = command::OrderedJson::object();
    auto& members = answer.get_ref<command::OrderedJson::object_t&>();
    members.reserve(counts.size());
    // Each wallet comes once: a member set by its key looked every earlier one up, which at
    // thousands of wallets was most of the command's time.
    for (auto& [wallet_id, count] : counts)
        members.emplace_back(std::move(wallet_id), count);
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
