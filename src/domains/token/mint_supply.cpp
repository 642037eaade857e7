#include "domains/token/mint_supply.h"

#include <charconv>

#include "domains/token/db.h"
#include "platform/solana/pubkey.h"
#include "session/global_session.h"
#include "session/rpc_client.h"

namespace pelmor::token {

std::optional<double> parse_supply_amount(std::string_view text) {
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

Result<std::vector<MintWithSupply>, WalletError> list_mints_with_supply(sqlite::Connection& connection,
                                                                      const SupplySource& source) {
    auto mints = TRY(db::list_mints(connection));
    for (auto& mint : mints) {
        if (auto amount = source(mint.address))
            mint.supply = parse_supply_amount(*amount);
    }
    return mints;
}

Result<std::vector<MintWithSupply>, WalletError> list_mints_with_supply() {
    auto connection = TRY(session::session_connection());
    const solana::RpcClient client = session::session_rpc_client();
    return list_mints_with_supply(*connection, [&client](std::string_view address) -> std::optional<std::string> {
        auto mint = solana::Pubkey::parse(address);
        if (!mint)
            return std::nullopt;
        auto supply = client.get_token_supply(mint.value());
        if (!supply)
            return std::nullopt;
        return supply->amount;
    });
}

}  // namespace pelmor::token
