/*
 * Runs a table of URLs through cluster_from_rpc_url to pin the order of its tests, their case
 * sensitivity and the fallback.
 */
#include "platform/solana/cluster.h"

#include <gtest/gtest.h>

namespace pelmor::solana {
namespace {

TEST(ClusterFromRpcUrl, FirstMatchingWordWins) {
    // The second and third rows each hold two of the words, so testing for mainnet first would
    // fail both.
    const std::pair<const char*, const char*> cases[] = {
        {"https://api.devnet.solana.com", "devnet"},
        {"http://127.0.0.1:8899/devnet?x=mainnet", "devnet"},
        {"http://h/testnet/mainnet", "testnet"},
        {"https://api.mainnet-beta.solana.com", "mainnet-beta"},
        {"http://h/mainnet", "mainnet-beta"},
        {"http://h/Devnet", "custom"},
        {"http://h/MAINNET", "custom"},
        {"", "custom"},
        {"http://127.0.0.1:8899/custom", "custom"},
    };
    for (const auto& [url, cluster] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(cluster_from_rpc_url(url), cluster);
    }
}

}  // namespace
}  // namespace pelmor::solana
