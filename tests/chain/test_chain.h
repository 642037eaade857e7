#pragma once
// Test helper for the local test chain (tests/chain/server.mjs): finds the chain of the CTest
// fixture `test_chain`, or starts a private one that ends with the test process, and wraps its
// control calls. For integration tests only.
//
// Use from a suite's CMakeLists.txt:
//   pelmor_add_unit_test(NAME my_tests SOURCES my_test.cpp LIBS pelmor::test_chain FIXTURES test_chain)
//
// Each test takes its own URL with `new_url("devnet")` (http://127.0.0.1:PORT/devnet/t<N>-<pid>):
// the cluster word steers cluster names, and the path is the test's private scope for the fault
// controls, so tests may run in parallel on one chain. Accounts are shared: use fresh keypairs.
// Functions fail the test (gtest ADD_FAILURE + exception) when the chain refuses a call.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/solana/instruction.h"
#include "platform/solana/keypair.h"
#include "platform/solana/pubkey.h"
#include "platform/solana/rpc_client.h"
#include "testing/keys.h"  // a key pair's secret text, for the suites' imports

namespace pelmor::test_chain {

// "http://127.0.0.1:PORT" of the running chain (the fixture's, else a private one).
[[nodiscard]] std::string base_url();

// A URL with a fresh private path under the cluster word ("devnet", "mainnet", "testnet",
// "custom"...).
[[nodiscard]] std::string new_url(std::string_view cluster = "devnet");

// A blocking client for `url` with the session's settings except a 20 ms confirmation poll.
[[nodiscard]] solana::RpcClient client(const std::string& url);

// One control call (method "pelmor_..."), answered with its result.
nlohmann::json control(const std::string& url, const std::string& method,
                       nlohmann::json params = nlohmann::json::array());

void airdrop(const std::string& url, const solana::Pubkey& account, uint64_t lamports);
// A new keypair holding `lamports`.
[[nodiscard]] solana::Keypair funded_keypair(const std::string& url, uint64_t lamports = 10'000'000'000);

// Signs `instructions` with `signers` (the first pays the fee), sends them and waits until the
// chain confirms them.
void send(const std::string& url, std::span<const solana::Instruction> instructions,
          std::span<const solana::Keypair* const> signers);

struct TestMint {
    solana::Pubkey mint;
    solana::Pubkey token_program;
    uint8_t decimals = 0;
};

// Creates and initialises a mint on chain with `authority` as payer and mint authority.
[[nodiscard]] TestMint create_mint(const std::string& url, const solana::Keypair& authority, uint8_t decimals,
                                   const solana::Pubkey& token_program,
                                   std::optional<solana::Pubkey> freeze_authority = std::nullopt);
// Creates the owner's associated token account (idempotent) and mints `amount` raw units into it;
// answers the account's address.
solana::Pubkey mint_to_owner(const std::string& url, const solana::Keypair& authority, const TestMint& mint,
                             const solana::Pubkey& owner, uint64_t amount);

// Fault controls, each for `url`'s path only.
void set_unhealthy(const std::string& url, bool unhealthy);
// mode: "rpc" (JSON-RPC error -32603), "http" (status 500) or "close" (connection dropped).
// "http" and "close" fail the next `count` HTTP requests whole; "rpc" answers the next `count`
// calls with the error, each call of a batch on its own.
void fail_next(const std::string& url, int count, std::string_view mode = "rpc");
// Every ordinary call naming `account` (alone, or among the accounts of a getMultipleAccounts)
// fails as fail_next does, until it is called again with no mode.
void fail_account(const std::string& url, const solana::Pubkey& account,
                  std::optional<std::string_view> mode = "rpc");
// Added once to every HTTP request, a batch of calls included.
void set_delay(const std::string& url, std::chrono::milliseconds delay);
// A node that serves no batches: an array of calls is answered with one -32600 error object.
void refuse_batches(const std::string& url, bool refuse);
// mode: "normal", "hold" (executed on release) or "drop" (never executed); expire_blockhash moves
// the path's block height past the blockhash of each transaction sent, so its confirmation runs
// into expiry.
void set_transaction_mode(const std::string& url, std::string_view mode, bool expire_blockhash = false);
// For the next transaction the node accepts: `fail_after` ("rpc", "http" or "close") makes every
// later call on the path fail so, as a node that became unreachable after taking it, until
// `fail_next(url, 0)`; `lose_answer` drops the connection instead of answering the send.
void set_send_faults(const std::string& url, std::optional<std::string_view> fail_after, bool lose_answer = false);
// The next transaction the node accepts is taken (executed, held or dropped as the transaction
// mode says), and the HTTP request of its send is answered with `status` and `body` instead: a
// gateway that failed after it forwarded the transaction, a node's error after taking it.
void answer_send_with(const std::string& url, int status, std::string_view body,
                      std::string_view content_type = "application/json");
// Every getSignatureStatuses on the path answers `entry` for each signature asked (a node's
// malformed status), until it is called with null.
void set_status_answer(const std::string& url, nlohmann::json entry);
// The path's getTokenAccountsByOwner writes `amount` as the token account's tokenAmount.amount (a
// node's malformed amount), until it is called with null.
void set_token_amount(const std::string& url, const solana::Pubkey& account, nlohmann::json amount);
// Executes the held transactions whose blockhash is still valid at the path's block height (the
// others can no longer land and are dropped); answers how many ran.
int release_held(const std::string& url);
// Moves the path's block height past every blockhash handed out on it.
void expire_blockhashes(const std::string& url);
// The path's block height: moved on by `blocks`, or held where it stands (and let go again).
// Each answers the height then.
uint64_t advance_block_height(const std::string& url, uint64_t blocks);
uint64_t hold_block_height(const std::string& url, bool hold);
// The ordinary calls seen on `url`'s path: [{"method": ..., "params": ..., "http": N,
// "connection": C}, ...], where N numbers the HTTP request the call came in (the calls of one
// batch share it) and C the TCP connection that carried that request.
[[nodiscard]] nlohmann::json request_log(const std::string& url, bool clear = false);
// How many HTTP requests the calls of `log` came in.
[[nodiscard]] size_t http_requests(const nlohmann::json& log);
// How many TCP connections carried the calls of `log`.
[[nodiscard]] size_t tcp_connections(const nlohmann::json& log);

}  // namespace pelmor::test_chain
