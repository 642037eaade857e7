// Test-only tool: answers questions about the pool executor's addresses and `initialize`
// instruction for pool_oracle.mjs, which compares the answers with the pool program's SDK.
//   candidates  -> one JSON line per cluster: {cluster, program_id, amm_config, fee_receiver}
//   config      stdin "PROGRAM INDEX" lines -> the configuration address per line
//   authority   stdin "PROGRAM" lines -> the pool authority per line
//   initialize  stdin "PROGRAM CONFIG FEE CREATOR OWNER MINT_A KIND_A AMOUNT_A MINT_B KIND_B AMOUNT_B"
//               lines (KIND: classic | token2022) -> one JSON line per input:
//               {program, accounts: [[key, signer, writable]...], data (hex), pool_state, lp_mint}
#include <iostream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "domains/pool/providers/raydium_cpmm_accounts.h"
#include "domains/pool/providers/raydium_cpmm_instructions.h"

using namespace pelmor;
using solana::Pubkey;

namespace {

Pubkey must_parse(const std::string& text) {
    auto key = Pubkey::parse(text);
    if (!key.ok()) {
        std::cerr << "bad key: " << text << "\n";
        std::exit(2);
    }
    return key.value();
}

pool::TokenProgram kind_of(const std::string& text) {
    return text == "token2022" ? pool::TokenProgram::Token2022 : pool::TokenProgram::Classic;
}

std::string hex(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t byte : bytes) {
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 15]);
    }
    return out;
}

int initialize() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream fields(line);
        std::string program, config, fee, creator, owner, mint_a, kind_a, mint_b, kind_b;
        uint64_t amount_a = 0, amount_b = 0;
        fields >> program >> config >> fee >> creator >> owner >> mint_a >> kind_a >> amount_a >> mint_b >> kind_b >>
            amount_b;
        const pool::CpmmAccounts accounts{must_parse(program), must_parse(config), must_parse(fee)};
        auto built = pool::build_cpmm_initialize(accounts, must_parse(creator), must_parse(owner),
                                                 {must_parse(mint_a), kind_of(kind_a), amount_a},
                                                 {must_parse(mint_b), kind_of(kind_b), amount_b});
        if (!built.ok()) {
            std::cerr << built.error().display() << "\n";
            return 1;
        }
        nlohmann::json out;
        out["program"] = built->instruction.program_id.to_base58();
        out["accounts"] = nlohmann::json::array();
        for (const auto& meta : built->instruction.accounts)
            out["accounts"].push_back({meta.pubkey.to_base58(), meta.is_signer, meta.is_writable});
        out["data"] = hex(built->instruction.data);
        out["pool_state"] = built->pool_state.to_base58();
        out["lp_mint"] = built->lp_mint.to_base58();
        std::cout << out.dump() << "\n";
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    std::string line;
    if (mode == "candidates") {
        for (const char* cluster : {"devnet", "mainnet-beta"}) {
            const pool::CpmmCandidates* candidates = pool::cpmm_candidates(cluster);
            std::cout << nlohmann::json{{"cluster", cluster},
                                        {"program_id", candidates->program_id},
                                        {"amm_config", candidates->amm_config},
                                        {"fee_receiver", candidates->fee_receiver}}
                             .dump()
                      << "\n";
        }
        return 0;
    }
    if (mode == "config") {
        while (std::getline(std::cin, line)) {
            std::istringstream fields(line);
            std::string program;
            unsigned index = 0;
            fields >> program >> index;
            std::cout << pool::cpmm_amm_config_address(must_parse(program), static_cast<uint16_t>(index)).to_base58()
                      << "\n";
        }
        return 0;
    }
    if (mode == "authority") {
        while (std::getline(std::cin, line)) {
            const Pubkey program = must_parse(line);
            auto addresses = pool::derive_cpmm_pool_addresses(program, program, program, program);
            std::cout << addresses->authority.to_base58() << "\n";
        }
        return 0;
    }
    if (mode == "initialize")
        return initialize();
    std::cerr << "usage: pelmor_pool_oracle_tool candidates|config|authority|initialize\n";
    return 2;
}
