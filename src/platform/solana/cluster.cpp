/*
 * Looks for three words in turn anywhere in the URL, host, path and query alike, and the first one
 * found decides.
 */
#include "platform/solana/cluster.h"

namespace pelmor::solana {

std::string cluster_from_rpc_url(std::string_view url) {
    if (url.find("devnet") != std::string_view::npos)
        return "devnet";
    if (url.find("testnet") != std::string_view::npos)
        return "testnet";
    if (url.find("mainnet") != std::string_view::npos)
        return "mainnet-beta";
    return "custom";
}

}  // namespace pelmor::solana
