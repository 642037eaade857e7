// The token-account reader of the synchronization with what a hostile node may send: the
// fuzzer's bytes as the whole answer to getTokenAccountsByOwner, and the same bytes, repeated up
// to a few megabytes, as one text (address, mint, owner, amount, state) of an otherwise
// well-formed account among others. Both go through the RPC client as the synchronization reads.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "domains/account/sync.h"
#include "fixed_answer.h"
#include "platform/solana/rpc_client.h"

namespace {

using nlohmann::json;

using pelmor::fuzz::FixedAnswer;

constexpr const char* OWNER = "39EQpetcTwZMrkQUfbAUiEzkqa8H74xHZLYHybjiNHSV";
constexpr const char* MINT = "9v2Dm9w27cKChedBWGXupsKs6LmtewNk2TRJGQwy3ioo";
constexpr const char* ADDRESS = "4naGet9xF7i5Gt1Ezkcj6wrCWqnrrdygVG1FmUZnZXaU";
constexpr const char* TOKEN_PROGRAM = "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA";

json token_account(const std::string& address) {
    json info = {{"mint", MINT},
                 {"owner", OWNER},
                 {"state", "initialized"},
                 {"tokenAmount", {{"amount", "1500"}, {"decimals", 3}, {"uiAmount", 1.5}}}};
    return {{"pubkey", address},
            {"account",
             {{"owner", TOKEN_PROGRAM},
              {"lamports", 2039280},
              {"data", {{"parsed", {{"info", info}, {"type", "account"}}}, {"program", "spl-token"}}}}}};
}

void read_answer(const std::string& body) {
    using namespace pelmor::solana;
    ClientConfig config;
    config.url = "http://127.0.0.1:1/devnet";
    const RpcClient client(config, std::make_shared<FixedAnswer>(body));
    const Pubkey owner = Pubkey::parse(OWNER).value();
    static const pelmor::account::MintLookup s_listed = [] {
        pelmor::account::MintLookup lookup;
        lookup[MINT] = {"\xc3\x89lan", 6};  // the lookup keys are lower-cased texts
        lookup["9v2dm9w27ckchedbwgxupsks6lmtewnk2trjgqwy3ioo"] = {"lower", 2};
        return lookup;
    }();
    if (auto accounts = client.get_token_accounts_by_owner(owner, spl_token_program_id()))
        (void)pelmor::account::read_token_account_rows(owner, *accounts, s_listed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    read_answer(input);
    if (size == 0)
        return 0;

    // The first byte picks the text and how large it grows; the rest is the text's pattern.
    const uint8_t choice = data[0];
    const std::string pattern = input.substr(1);
    const unsigned growth = (choice >> 3) % 23;  // up to 4 MiB
    const size_t target = pattern.empty() ? 0 : size_t{1} << growth;
    std::string text;
    while (text.size() < target)
        text += pattern;
    json accounts = json::array({token_account(ADDRESS), token_account(ADDRESS)});
    json& info = accounts[1]["account"]["data"]["parsed"]["info"];
    switch (choice & 0x7) {
    case 0: accounts[1]["pubkey"] = text; break;
    case 1: info["mint"] = text; break;
    case 2: info["owner"] = text; break;
    case 3: info["tokenAmount"]["amount"] = text; break;
    case 4: info["state"] = text; break;
    case 5: accounts[1]["account"]["owner"] = text; break;
    case 6: info["tokenAmount"]["decimals"] = text; break;
    default: accounts.push_back(accounts[1]); accounts.back()["pubkey"] = text; break;
    }
    const json answer = {{"jsonrpc", "2.0"}, {"id", 1}, {"result", {{"context", {{"slot", 1}}}, {"value", accounts}}}};
    read_answer(answer.dump(-1, ' ', false, json::error_handler_t::replace));
    return 0;
}
