#include "domains/token/mint_supply.h"

#include <charconv>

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
    auto mints = TRY(connection.query_all("SELECT id, symbol, address, decimals FROM mints ORDER BY LOWER(symbol)", {},
                                          [](const sqlite::Row& row) -> Result<MintWithSupply, DbError> {
                                              MintWithSupply mint;
                                              mint.id = TRY(row.text(0));
                                              mint.symbol = TRY(row.text(1));
                                              mint.address = TRY(row.text(2));
                                              mint.decimals = static_cast<uint8_t>(TRY(row.int64(3)) & 0xFF);
                                              return mint;
                                          }));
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
