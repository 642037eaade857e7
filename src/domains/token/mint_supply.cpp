#include "domains/token/mint_supply.h"

#include <charconv>

#include "core/raw_amount.h"

#include "domains/token/db.h"
#include "platform/solana/pubkey.h"

namespace pelmor::token {

std::optional<double> parse_decimal_number(std::string_view text) {
    // from_chars takes no leading '+', which decimal number syntax allows.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<double> parse_supply_amount(std::string_view text) {
    const std::optional<double> value = parse_decimal_number(text);
    if (!value || !is_raw_amount(text, *value))
        return std::nullopt;
    return value;
}

Result<std::vector<MintWithSupply>, WalletError> list_mints_with_supply(sqlite::Connection& connection,
                                                                      const SupplySource& source) {
    auto mints = TRY(db::list_mints(connection));
    if (mints.empty())
        return mints;
    std::vector<std::string> addresses;
    addresses.reserve(mints.size());
    for (const auto& mint : mints)
        addresses.push_back(mint.address);
    const auto amounts = source(addresses);
    for (size_t i = 0; i < mints.size() && i < amounts.size(); ++i)
        if (amounts[i])
            mints[i].supply = parse_supply_amount(*amounts[i]);
    return mints;
}

namespace {

std::optional<std::string> single_supply(const solana::RpcClient& client, const solana::Pubkey& mint) {
    auto supply = client.get_token_supply(mint);
    if (!supply)
        return std::nullopt;
    return supply->amount;
}

}  // namespace

std::vector<std::optional<std::string>> read_mint_supplies(solana::ClientConfig config,
                                                           const std::vector<std::string>& addresses) {
    // After a failed batch every mint is asked on its own: a node that does not answer would cost
    // the whole time-out per mint (over an hour for 150 mints).
    config.stop_after_timeout = true;
    const solana::RpcClient client(std::move(config));
    std::vector<std::optional<std::string>> amounts(addresses.size());
    // The addresses that parse, by their place in the list, a request's worth at a time.
    std::vector<size_t> places;
    std::vector<solana::Pubkey> keys;
    const auto read_batch = [&] {
        auto batch = client.get_multiple_mint_supplies(keys);
        for (size_t k = 0; k < keys.size(); ++k) {
            const size_t place = places[k];
            if (!batch)
                amounts[place] = single_supply(client, keys[k]);
            else if (const auto& read = batch.value()[k]; read.kind == solana::MintSupply::Kind::Supply)
                amounts[place] = std::to_string(read.supply);
            else if (read.kind == solana::MintSupply::Kind::NotAMint)
                amounts[place] = single_supply(client, keys[k]);
            // Missing: getTokenSupply fails for an account that does not exist.
        }
        places.clear();
        keys.clear();
    };
    for (size_t place = 0; place < addresses.size(); ++place) {
        auto key = solana::Pubkey::parse(addresses[place]);
        if (!key)
            continue;
        places.push_back(place);
        keys.push_back(key.value());
        if (keys.size() == solana::MAX_MULTIPLE_ACCOUNTS)
            read_batch();
    }
    if (!keys.empty())
        read_batch();
    return amounts;
}

Result<std::vector<MintWithSupply>, WalletError> list_mints_with_supply(sqlite::Connection& connection,
                                                                     const solana::RpcClient& client) {
    const solana::ClientConfig& config = client.config();
    return list_mints_with_supply(connection, [&config](const std::vector<std::string>& addresses) {
        return read_mint_supplies(config, addresses);
    });
}

}  // namespace pelmor::token
