/*
 * Gives tests a Solana test chain to talk to, together with helpers that fund accounts, create
 * mints and steer the chain's behaviour. The first request for a base URL finds a running chain or
 * starts a private one, and the whole process then shares it. A test takes its own URL from
 * new_url and passes it to each helper, which builds a short-lived client for it. Ordinary
 * instructions go through send, while the chain's special methods go through control. Failures in
 * either path are recorded with GoogleTest and then thrown, so a helper that returns has
 * succeeded.
 */
#include "test_chain.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "core/json_reader.h"
#include "platform/solana/instruction.h"
#include "platform/solana/send.h"
#include "platform/solana/transaction.h"

// POSIX leaves the declaration of environ to the program; it is passed on so that the child gets
// this process's environment.
extern char** environ;

namespace pelmor::test_chain {
namespace {

using nlohmann::json;

// Gives an empty string when the file cannot be opened or is empty, which find_or_start treats as
// no candidate.
std::string read_url_file(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::string url;
    std::getline(file, url);
    return url;
}

// The two-second limit keeps a stale URL from holding up the test run, and the separate path keeps
// the probe off the URLs that new_url hands out.
bool answers(const std::string& url) {
    solana::ClientConfig config;
    config.url = url + "/probe";
    config.timeout = std::chrono::milliseconds(2000);
    return solana::RpcClient(config).get_health().ok();
}

// ADD_FAILURE alone would let the caller carry on, so the throw leaves the helper as well. Being
// noreturn, it can stand at the end of functions that must return a value.
[[noreturn]] void chain_failure(const std::string& text) {
    ADD_FAILURE() << text;
    throw std::runtime_error(text);
}

// Starts server.mjs as a child; it ends by itself when this process does.
std::string start_private_chain() {
    // The process id in the name keeps test processes that run side by side from sharing a URL
    // file.
    const auto dir = std::filesystem::temp_directory_path() / ("pelmor-chain-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string url_file = (dir / "chain.url").string();
    // The loop below takes the existence of this file as the sign that the server is up, so one
    // left by an earlier process with the same id would yield a dead URL.
    std::filesystem::remove(url_file);
    const std::string server = PELMOR_TEST_CHAIN_SERVER;
    const char* argv[] = {"node", server.c_str(), "--port-file", url_file.c_str(), nullptr};
    pid_t pid = 0;
    // The result is an error number, not -1 with errno. It covers only the launch: a server that
    // starts and then exits shows up as the timeout below.
    if (posix_spawnp(&pid, "node", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        chain_failure("could not start node for the test chain");
    // 400 rounds of 25 ms allow about ten seconds for the start.
    for (int i = 0; i < 400; ++i) {
        if (std::filesystem::exists(url_file))
            return read_url_file(url_file);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    chain_failure("the private test chain did not start");
}

// The environment variable wins over the URL file, and an empty one counts as unset. Only one
// candidate is tried: if the variable names a chain that does not answer, the file is not
// consulted and a private chain is started.
std::string find_or_start() {
    std::string candidate;
    if (const char* env = std::getenv("PELMOR_TEST_CHAIN_URL"); env != nullptr && *env != '\0')
        candidate = env;
    else if (std::filesystem::exists(PELMOR_TEST_CHAIN_URL_FILE))
        candidate = read_url_file(PELMOR_TEST_CHAIN_URL_FILE);
    if (!candidate.empty() && answers(candidate))
        return candidate;
    return start_private_chain();
}

// Unwraps a result or fails the test, with what in front of the message to tell which step failed,
// as in "rent: ...".
template <typename T>
T expect_ok(Result<T> result, std::string_view what) {
    if (!result.ok())
        chain_failure(std::string(what) + ": " + result.error().message);
    return std::move(result).value();
}

}  // namespace

void send(const std::string& url, std::span<const solana::Instruction> instructions,
          std::span<const solana::Keypair* const> signers) {
    auto sent = solana::sign_and_send(client(url), instructions, signers, solana::SendTexts{});
    if (!sent.ok())
        chain_failure(sent.error().message);
}

// Threads that arrive during the first call wait for its outcome. If find_or_start throws, the
// flag stays unset and the next call tries again.
std::string base_url() {
    static std::once_flag s_once;
    static std::string s_url;
    std::call_once(s_once, [] { s_url = find_or_start(); });
    return s_url;
}

// The counter separates URLs within a process and the process id separates processes that share
// one chain: the third call in process 4242 for cluster "devnet" ends in "/devnet/t3-4242".
std::string new_url(std::string_view cluster) {
    static std::atomic<int> s_counter{0};
    return base_url() + "/" + std::string(cluster) + "/t" + std::to_string(++s_counter) + "-" + std::to_string(getpid());
}

// Polls every 20 ms so that confirmations on a local chain cost little waiting, while the
// 60-second limit leaves room for a loaded machine.
solana::RpcClient client(const std::string& url) {
    solana::ClientConfig config;
    config.url = url;
    config.confirm_poll_interval = std::chrono::milliseconds(20);
    config.confirm_timeout = std::chrono::seconds(60);
    return solana::RpcClient(config);
}

// The method name doubles as the label in the failure text. An error answer throws here, so
// callers that convert the result only ever see a successful one.
json control(const std::string& url, const std::string& method, json params) {
    // The chain's own answers may be long (the request log of thousands of calls): the bounds on a
    // node's answers guard the program, not this helper.
    constexpr solana::AnswerBound CONTROL_ANSWER{http::DEFAULT_MAX_BODY_BYTES,
                                                 json_reader::PARSED_BYTES_PER_TEXT_BYTE * http::DEFAULT_MAX_BODY_BYTES};
    return expect_ok(client(url).request(method, std::move(params), CONTROL_ANSWER), method);
}

void airdrop(const std::string& url, const solana::Pubkey& account, uint64_t lamports) {
    control(url, "pelmor_airdrop", json::array({account.to_base58(), lamports}));
}

solana::Keypair funded_keypair(const std::string& url, uint64_t lamports) {
    solana::Keypair keypair = solana::Keypair::generate();
    airdrop(url, keypair.pubkey(), lamports);
    return keypair;
}

// Both instructions travel in one transaction, so the account never exists without being
// initialized. The authority pays the rent and becomes the mint authority, so the same keypair is
// needed later for mint_to_owner. The mint's own key signs only this creation and is then dropped.
TestMint create_mint(const std::string& url, const solana::Keypair& authority, uint8_t decimals,
                     const solana::Pubkey& token_program, std::optional<solana::Pubkey> freeze_authority) {
    const solana::Keypair mint = solana::Keypair::generate();
    const uint64_t rent =
        expect_ok(client(url).get_minimum_balance_for_rent_exemption(solana::token::MINT_SIZE), "rent");
    const solana::Instruction instructions[] = {
        solana::system::create_account(authority.pubkey(), mint.pubkey(), rent, solana::token::MINT_SIZE, token_program),
        solana::token::initialize_mint2(token_program, mint.pubkey(), decimals, authority.pubkey(), freeze_authority),
    };
    const solana::Keypair* signers[] = {&authority, &mint};
    send(url, instructions, signers);
    return TestMint{mint.pubkey(), token_program, decimals};
}

// The authority must be the one given to create_mint, and it also pays for the token account. The
// idempotent create lets a test mint to the same owner repeatedly. The amount is in base units:
// with 6 decimals, 1500000 is 1.5 tokens.
solana::Pubkey mint_to_owner(const std::string& url, const solana::Keypair& authority, const TestMint& mint,
                             const solana::Pubkey& owner, uint64_t amount) {
    const solana::Pubkey account = solana::associated_token::address(owner, mint.mint, mint.token_program);
    const solana::Instruction instructions[] = {
        solana::associated_token::create_idempotent(authority.pubkey(), account, owner, mint.mint, mint.token_program),
        solana::token::mint_to(mint.token_program, mint.mint, account, authority.pubkey(), amount),
    };
    const solana::Keypair* signers[] = {&authority};
    send(url, instructions, signers);
    return account;
}

void set_unhealthy(const std::string& url, bool unhealthy) { control(url, "pelmor_setUnhealthy", json::array({unhealthy})); }
void fail_next(const std::string& url, int count, std::string_view mode) {
    control(url, "pelmor_failNext", json::array({count, std::string(mode)}));
}
// No mode is sent as an explicit JSON null, so the parameter list has two entries either way.
void fail_account(const std::string& url, const solana::Pubkey& account, std::optional<std::string_view> mode) {
    control(url, "pelmor_failAccount",
            json::array({account.to_base58(), mode ? json(std::string(*mode)) : json(nullptr)}));
}
void set_delay(const std::string& url, std::chrono::milliseconds delay) {
    control(url, "pelmor_setDelay", json::array({delay.count()}));
}
// The inner braces form a JSON object, giving parameters such as ["MODE", {"expireBlockhash":
// true}].
void set_transaction_mode(const std::string& url, std::string_view mode, bool expire_blockhash) {
    control(url, "pelmor_setTransactionMode", json::array({std::string(mode), {{"expireBlockhash", expire_blockhash}}}));
}
// Sends a single object holding both settings, so each call states both; an absent fail_after goes
// out as null.
void set_send_faults(const std::string& url, std::optional<std::string_view> fail_after, bool lose_answer) {
    control(url, "pelmor_setSendFaults",
            json::array({{{"failAfter", fail_after ? json(std::string(*fail_after)) : json(nullptr)},
                          {"loseAnswer", lose_answer}}}));
}
// Uses the same control method as set_send_faults, but with only an "answer" member that carries
// the status, body and content type.
void answer_send_with(const std::string& url, int status, std::string_view body, std::string_view content_type) {
    control(url, "pelmor_setSendFaults",
            json::array({{{"answer", {{"status", status}, {"body", std::string(body)},
                                      {"contentType", std::string(content_type)}}}}}));
}
void set_status_answer(const std::string& url, json entry) {
    control(url, "pelmor_setStatusAnswer", json::array({std::move(entry)}));
}
// The amount is raw JSON rather than an integer, so a test can also supply values of an unexpected
// type.
void set_token_amount(const std::string& url, const solana::Pubkey& account, json amount) {
    control(url, "pelmor_setTokenAmount", json::array({account.to_base58(), std::move(amount)}));
}
int release_held(const std::string& url) { return control(url, "pelmor_release").get<int>(); }
void expire_blockhashes(const std::string& url) { control(url, "pelmor_expireBlockhashes"); }
void refuse_batches(const std::string& url, bool refuse) { control(url, "pelmor_refuseBatches", json::array({refuse})); }
// The chain's answer must be a number; any other JSON type makes the conversion throw.
uint64_t advance_block_height(const std::string& url, uint64_t blocks) {
    return control(url, "pelmor_advanceBlockHeight", json::array({blocks})).get<uint64_t>();
}
uint64_t hold_block_height(const std::string& url, bool hold) {
    return control(url, "pelmor_holdBlockHeight", json::array({hold})).get<uint64_t>();
}
json request_log(const std::string& url, bool clear) { return control(url, "pelmor_requestLog", json::array({clear})); }
namespace {

// Counts different values, not calls: log entries numbered 7, 7 and 8 give 2. An entry without the
// member makes at() throw instead of being skipped.
size_t distinct(const json& log, const char* member) {
    std::set<int64_t> numbers;
    for (const json& call : log)
        numbers.insert(call.at(member).get<int64_t>());
    return numbers.size();
}

}  // namespace

// Calls that share one HTTP request count once, so this can be lower than the number of log
// entries.
size_t http_requests(const json& log) { return distinct(log, "http"); }
size_t tcp_connections(const json& log) { return distinct(log, "connection"); }

}  // namespace pelmor::test_chain
