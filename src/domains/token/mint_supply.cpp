#include "domains/token/mint_supply.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <system_error>
#include <thread>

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

Result<std::vector<MintWithSupply>, DbError> list_mints_with_supply(sqlite::Connection& connection,
                                                                      const SupplySource& source, const RowWindow& window) {
    auto mints = TRY(db::list_mints(connection, window));
    if (mints.empty())
        return mints;
    std::vector<std::string> addresses;
    addresses.reserve(mints.size());
    for (const auto& mint : mints)
        addresses.push_back(mint.address);
    const SupplyAnswers answers = source(addresses);
    const auto& amounts = answers.amounts;
    for (size_t i = 0; i < mints.size() && i < amounts.size(); ++i) {
        if (amounts[i]) {
            mints[i].supply = parse_supply_amount(*amounts[i]);
            if (!mints[i].supply)
                mints[i].supply_error = "invalid RPC response: supply amount";
            else if (i < answers.decimals.size())
                mints[i].chain_decimals = answers.decimals[i];
        } else if (i < answers.failures.size() && !answers.failures[i].empty()) {
            mints[i].supply_error = answers.failures[i];
        }
    }
    return mints;
}

namespace {

// The amount of one mint asked with getTokenSupply, or the request's failure as its reason.
void read_single(const solana::RpcClient& client, const solana::Pubkey& mint, SupplyAnswers& answers, size_t place) {
    auto supply = client.get_token_supply(mint);
    if (supply) {
        answers.amounts[place] = supply->amount;
        answers.decimals[place] = supply->decimals;
    } else
        answers.failures[place] = supply.error().message;
}

// One request's worth of mints: their keys and their places in the list.
struct SupplyBatch {
    std::vector<size_t> places;
    std::vector<solana::Pubkey> keys;
};

// Reads one batch into `answers` at its own places (no other batch writes there).
void read_batch(const solana::RpcClient& client, const SupplyBatch& batch, SupplyAnswers& answers) {
    auto read = client.get_multiple_mint_supplies(batch.keys);
    // A batch that timed out is its mints' reason: the client asks nothing on its own after it.
    const bool timed_out = !read && client.stopped_after_timeout();
    for (size_t k = 0; k < batch.keys.size(); ++k) {
        const size_t place = batch.places[k];
        if (timed_out)
            answers.failures[place] = read.error().message;
        else if (!read)
            read_single(client, batch.keys[k], answers, place);
        else if (const auto& mint = read.value()[k]; mint.kind == solana::MintSupply::Kind::Supply) {
            answers.amounts[place] = std::to_string(mint.supply);
            answers.decimals[place] = mint.decimals;
        }
        else if (mint.kind == solana::MintSupply::Kind::NotAMint)
            read_single(client, batch.keys[k], answers, place);
        else  // getTokenSupply fails for an account that does not exist
            answers.failures[place] = "no account at this address on the node's cluster";
    }
}

}  // namespace

namespace {

// Mints left without an amount or a reason were never asked: a request had timed out before.
SupplyAnswers with_unasked_reasons(SupplyAnswers answers) {
    for (size_t place = 0; place < answers.amounts.size(); ++place)
        if (!answers.amounts[place] && answers.failures[place].empty())
            answers.failures[place] = std::string(solana::NOT_ASKED_AFTER_TIMEOUT_TEXT);
    return answers;
}

}  // namespace

SupplyAnswers read_mint_supplies(solana::ClientConfig config, const std::vector<std::string>& addresses) {
    // After a failed batch every mint is asked on its own: a node that does not answer would cost
    // the whole time-out per mint (over an hour for 150 mints).
    config.stop_after_timeout = true;
    const solana::RpcClient client(std::move(config));
    SupplyAnswers answers;
    answers.amounts.resize(addresses.size());
    answers.failures.resize(addresses.size());
    answers.decimals.resize(addresses.size());
    std::vector<SupplyBatch> batches;
    for (size_t place = 0; place < addresses.size(); ++place) {
        auto key = solana::Pubkey::parse(addresses[place]);
        if (!key) {
            answers.failures[place] = "invalid public key: " + key.error().message;
            continue;
        }
        if (batches.empty() || batches.back().keys.size() == solana::MAX_MULTIPLE_ACCOUNTS)
            batches.emplace_back();
        batches.back().places.push_back(place);
        batches.back().keys.push_back(key.value());
    }
    if (batches.empty())
        return answers;
    // The first batch goes alone: a node that does not answer it is asked nothing more.
    read_batch(client, batches.front(), answers);
    if (client.stopped_after_timeout() || batches.size() == 1)
        return with_unasked_reasons(std::move(answers));
    // The rest a few at a time, so a list of thousands of mints waits on the node's answers side
    // by side rather than one after another. A time-out stops the requests not yet sent (the
    // client refuses them); those in flight end on their own.
    std::atomic<size_t> next{1};
    const auto work = [&] {
        for (size_t index = next.fetch_add(1); index < batches.size(); index = next.fetch_add(1))
            read_batch(client, batches[index], answers);
    };
    {
        std::vector<std::jthread> helpers;
        const size_t wanted = std::min(MAX_SUPPLY_BATCHES_IN_FLIGHT, batches.size() - 1);
        try {
            while (helpers.size() + 1 < wanted)
                helpers.emplace_back(work);
        } catch (const std::system_error&) {
            // No thread to be had: the batches are read by those there are, the caller included.
        }
        work();
    }
    return with_unasked_reasons(std::move(answers));
}

Result<std::vector<MintWithSupply>, DbError> list_mints_with_supply(sqlite::Connection& connection,
                                                                     const solana::RpcClient& client,
                                                                     const RowWindow& window) {
    const solana::ClientConfig& config = client.config();
    return list_mints_with_supply(
        connection, [&config](const std::vector<std::string>& addresses) { return read_mint_supplies(config, addresses); },
        window);
}

}  // namespace pelmor::token
