#pragma once
// The cluster an RPC URL talks to, read from the URL's text alone (no request is made). Pure
// function; safe from any thread.

#include <string>
#include <string_view>

namespace pelmor::solana {

// "devnet", "testnet", "mainnet-beta" or "custom": case-sensitive substring tests on the
// unchanged text, in that order, so a test chain's URL names its cluster in its path.
[[nodiscard]] std::string cluster_from_rpc_url(std::string_view url);

}  // namespace pelmor::solana
