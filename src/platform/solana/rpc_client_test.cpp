/*
 * Runs the Solana RPC client and sign_and_send against a scripted transport inside the process, so
 * that requests, waiting and error texts are checked without a network. A test scripts an answer
 * per RPC method, calls the client, then compares the result and, in places, the requests the
 * transport recorded. Scripts must be set before the call that needs them, and setting one again
 * replaces it, which is how tests change the node's behaviour between steps. A shared fixture
 * supplies the client, the transport and a signed transfer, while small builders shape the JSON
 * answers. Many expected messages are spelled out whole, so rewording a client text means changing
 * it here too.
 */
#include "platform/solana/rpc_client.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/crypto/base64.h"
#include "platform/solana/send.h"

namespace pelmor::solana {
namespace {

using nlohmann::json;

// Answers each request from a script keyed by method (a batch of calls by the script of
// "batch", given the whole array); records the methods asked.
class ScriptedTransport : public http::Transport {
public:
    using Handler = std::function<Result<http::Response, HttpError>(const json& request)>;

    // A later script for the same method replaces the earlier one, so a test can set defaults
    // first and then override one of them. The map is read by send() without the lock, so scripts
    // are to be changed between requests, not during one.
    void on(const std::string& method, Handler handler) { m_handlers[method] = std::move(handler); }
    // Scripts the same successful answer for every request of the method. The id is copied from
    // the request, which needs a single call: a batch is an array without an id member of its own.
    void result(const std::string& method, json value) {
        on(method, [value](const json& request) {
            return Result<http::Response, HttpError>(
                http::Response{200, json{{"jsonrpc", "2.0"}, {"id", request["id"]}, {"result", value}}.dump()});
        });
    }
    // Gives a copy in the order the requests arrived. A batch counts once, as "batch", whatever
    // the number of calls in it.
    [[nodiscard]] std::vector<std::string> methods() const {
        std::lock_guard lock(m_mutex);
        return m_methods;
    }
    // Gives the whole request, envelope included, so tests look into its "params". A method that
    // was not asked makes at() throw, which fails the test.
    [[nodiscard]] json last(const std::string& method) const {
        std::lock_guard lock(m_mutex);
        return m_last.at(method);
    }

    // A handler's HttpError stands for an exchange that produced no response; post_json gives
    // back its text as it was.
    Result<http::Response, http::SendFailure> send(const http::Request& sent) const override {
        // A request without a body becomes empty text, which json::parse refuses with an
        // exception, so each request reaching a handler carried JSON.
        const json request = json::parse(sent.body.value_or(""));
        const std::string method = request.is_array() ? "batch" : request["method"].get<std::string>();
        {
            // The lock covers the recording alone and is released before the handler runs, so a
            // handler may call methods() or last() without locking the same mutex twice.
            std::lock_guard lock(m_mutex);
            m_methods.push_back(method);
            m_last[method] = request;
        }
        // The request is already recorded here, so requests that fail are counted as well. A
        // method without a script makes at() throw: a test that scripts no status thereby also
        // proves that the client did not ask for one.
        auto answer = m_handlers.at(method)(request);
        if (!answer) {
            std::string detail = answer.error().text;
            // Handlers write the full text the client is expected to report, while a SendFailure
            // carries the bare detail: "error sending request: reset" is passed on as "reset".
            // Left in place, the prefix would appear twice in the client's message.
            if (detail.starts_with("error sending request: "))
                detail.erase(0, std::string_view("error sending request: ").size());
            // The time-out flag has to survive this conversion, since the tests of stopping after
            // a time-out differ from the others in nothing but that flag.
            return fail(http::SendFailure{http::SendFailure::Kind::NoResponse, detail, answer.error().timed_out});
        }
        return std::move(answer).value();
    }

private:
    std::map<std::string, Handler> m_handlers;
    // Mutable, like the two records below, because the interface declares send() const while a
    // request still has to be recorded.
    mutable std::mutex m_mutex;
    mutable std::vector<std::string> m_methods;
    mutable std::map<std::string, json> m_last;
};

// Wraps a value in the envelope that state-reading methods answer with. Methods such as
// getBlockHeight and getHealth answer the bare value and are scripted without it.
json with_context(json value) { return {{"context", {{"slot", 1}}}, {"value", std::move(value)}}; }

// Members are initialised in the order they are declared, and that order matters: the client takes
// the transport, and make_transaction() signs with the payer. Moving either below its user would
// read an object not yet constructed.
struct Fixture {
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    RpcClient client{ClientConfig{"http://127.0.0.1:1/devnet", Commitment::Finalized, DEFAULT_RPC_TIMEOUT,
                                  std::chrono::milliseconds(1)},
                     transport};
    Keypair payer = Keypair::generate();
    Transaction transaction = make_transaction();

    // Signs a transfer of 1 lamport to a newly generated recipient, so a second call gives a
    // transaction with another signature than the fixture's own. The mismatch check further down
    // depends on that.
    Transaction make_transaction() {
        const Instruction ix = system::transfer(payer.pubkey(), Keypair::generate().pubkey(), 1);
        const Keypair* signers[] = {&payer};
        return Transaction::build_and_sign(std::span(&ix, 1), signers, Hash{}).value();
    }
    // Answers the send with the fixture transaction's own signature. The client compares the
    // answer with what it sent, so this script suits that one transaction and no other.
    void accept_send() { transport->result("sendTransaction", transaction.signature().to_base58()); }
};

// A handler answering `values` in turn, the last one for every later request.
ScriptedTransport::Handler in_turn(std::vector<json> values) {
    // The position is held by a shared pointer because std::function copies its target and calls
    // it as const: copies of the handler go on counting together, and the count can change inside
    // a const call.
    auto next = std::make_shared<size_t>(0);
    return [values = std::move(values), next](const json& request) {
        // With two values, requests 1, 2 and 3 read the indexes 0, 1 and 1. The list must not be
        // empty: size() - 1 would wrap to the largest size_t and index 0 would be read from
        // nothing.
        const json& value = values[std::min(*next, values.size() - 1)];
        ++*next;
        return Result<http::Response, HttpError>(
            http::Response{200, json{{"jsonrpc", "2.0"}, {"id", request["id"]}, {"result", value}}.dump()});
    };
}

// Builds a status whose members agree with one another: confirmations is null for "finalized" and
// 1 for other levels. The strict reader refuses an entry where the two contradict, so changing one
// of them here means changing both.
json status_of(const char* confirmation, json err = nullptr) {
    const bool final = std::string_view(confirmation) == "finalized";
    return {{"slot", 5}, {"confirmations", final ? json(nullptr) : json(1)}, {"err", std::move(err)},
            {"confirmationStatus", confirmation}};
}

// The answer for a single signature. A null status gives the value [null], which is how a node
// says that it knows nothing of the signature.
json statuses(json status) { return with_context(json::array({std::move(status)})); }

// Four rounds are needed: two without a status, one that is merely confirmed, which is not enough
// for a client set to Finalized, and one that is finalized. The heights 10 to 13 stay far below
// the limit of 100, so expiry plays no part.
TEST(SendAndConfirm, PollsHeightThenStatusUntilFinalized) {
    Fixture f;
    f.accept_send();
    f.transport->on("getBlockHeight", in_turn({10, 11, 12, 13}));
    f.transport->on("getSignatureStatuses", in_turn({statuses(nullptr), statuses(nullptr), statuses(status_of("confirmed")),
                                                     statuses(status_of("finalized"))}));
    auto signature = f.client.send_and_confirm_transaction(f.transaction, 100);
    ASSERT_TRUE(signature.ok()) << signature.error().message;
    EXPECT_EQ(signature.value(), f.transaction.signature());
    // The height is asked before the status in a round. That order is what makes expiry certain: a
    // status still absent after a height past the limit was seen cannot appear later, whereas a
    // status read first would leave a gap in which the transaction could land.
    const std::vector<std::string> rounds = {"getBlockHeight", "getSignatureStatuses"};
    std::vector<std::string> expected = {"sendTransaction"};
    for (int i = 0; i < 4; ++i)
        expected.insert(expected.end(), rounds.begin(), rounds.end());
    // One send and four rounds of two requests, nine in all. Comparing the whole list also shows
    // that the transaction is sent once and that nothing is asked after the finalized status.
    EXPECT_EQ(f.transport->methods(), expected);
    const json send = f.transport->last("sendTransaction");
    // The preflight stays on and runs at the client's own commitment, so the node checks the
    // transaction against the same level of state that the wait demands.
    EXPECT_EQ(send["params"][1], (json{{"encoding", "base64"}, {"skipPreflight", false}, {"preflightCommitment", "finalized"}}));
    EXPECT_EQ(f.transport->last("getBlockHeight")["params"][0]["commitment"], "finalized");
    EXPECT_EQ(f.transport->last("getSignatureStatuses")["params"].size(), 1u);  // the recent cache only
}

// How the wait ends once the transaction was sent, in each of its ways. Only a transaction that
// can no longer land (expired, or failed on chain) is a failure; every other end leaves it unknown.
TEST(SendAndConfirm, EachEndOfTheWait) {
    // The last height at which the transaction's blockhash is valid; the cases place the node's
    // heights on either side of it.
    constexpr uint64_t LAST_VALID = 100;
    struct Case {
        const char* name;
        // Answered in turn, as are the statuses below, with the last one repeated for later
        // rounds, so a list needs no more entries than the rounds that differ.
        std::vector<json> heights;
        std::vector<json> statuses;
        std::optional<std::string> fails;  // the method that fails with "error sending request: reset"
        std::optional<SendError::Outcome> outcome;  // none: confirmed
        std::string text;  // after "outcome unknown for signature SIG: " for an unknown outcome
    };
    // In the first case round one reads height 99 and no status, so the wait goes on; round two
    // reads 101, past 100, still without a status, and the transaction is declared expired. The
    // second case starts at 101 too, but a confirmed status is there, so the height no longer ends
    // the wait.
    const Case cases[] = {
        {"past the last valid height without a status", {99, 101}, {statuses(nullptr)}, {}, SendError::Outcome::Failed,
         "expired, not executed, you may send it again (the node is at block height 101, past the last valid block "
         "height 100 of its blockhash)"},
        // Landed before its blockhash expired: only its finalization is awaited, past that height.
        {"landed, finalized past the last valid height", {101}, {statuses(status_of("confirmed")), statuses(status_of("finalized"))},
         {}, std::nullopt, ""},
        // The fixture's transaction is a SOL transfer: the System program's 0x1 is a known reason.
        {"failed on chain", {50}, {statuses(status_of("finalized", {{"InstructionError", {0, {{"Custom", 1}}}}}))}, {},
         SendError::Outcome::Failed,
         "insufficient funds: the paying account holds less SOL than the amount (Error processing Instruction 0: "
         "custom program error: 0x1)"},
        {"height unreadable", {50}, {statuses(nullptr)}, "getBlockHeight", SendError::Outcome::Unknown,
         "error sending request: reset"},
        {"status unreadable", {50}, {statuses(nullptr)}, "getSignatureStatuses", SendError::Outcome::Unknown,
         "error sending request: reset"},
        {"no answer to the send", {50}, {statuses(nullptr)}, "sendTransaction", SendError::Outcome::Unknown,
         "error sending request: reset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.accept_send();
        f.transport->on("getBlockHeight", in_turn(c.heights));
        f.transport->on("getSignatureStatuses", in_turn(c.statuses));
        // This has to come after the scripts above, since it replaces one of them. The chosen
        // method then fails on its first request, while the other two still answer normally.
        if (c.fails) {
            f.transport->on(*c.fails, [](const json&) {
                return Result<http::Response, HttpError>(fail(HttpError{"error sending request: reset"}));
            });
        }
        auto result = f.client.send_and_confirm_transaction(f.transaction, LAST_VALID);
        // ASSERT macros return from the whole test, so a failure here also skips the cases that
        // follow; the EXPECT checks below let the loop continue.
        if (!c.outcome) {
            ASSERT_TRUE(result.ok()) << result.error().message;
            continue;
        }
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().outcome, *c.outcome);
        // An unknown outcome wraps the reason between the signature and the advice to look it up,
        // so the user has what is needed before sending again. A failure gives its reason alone,
        // because nothing is left to look up.
        EXPECT_EQ(result.error().message,
                  *c.outcome == SendError::Outcome::Unknown
                      ? "outcome unknown for signature " + f.transaction.signature().to_base58() + ": " + c.text +
                            "; look it up before sending again"
                      : c.text);
    }
}

// Only an answer proving that the node refused the transaction before forwarding it is a
// failure: its preflight (an unknown blockhash among its failures), its signature checks, a
// transaction it could not take. Any other answer to the send may come after the transaction went
// out, and leaves its outcome unknown, whatever its body: an HTTP error status (a gateway that
// forwarded it), another node error, an unreadable body, another signature.
TEST(SendAndConfirm, OnlyARefusalBeforeForwardingFailsTheSend) {
    // Builds an error answer with the given error member as it stands, so cases can leave out the
    // code or add data with an err and logs.
    const auto error_body = [](json error) { return json{{"jsonrpc", "2.0"}, {"id", 1}, {"error", std::move(error)}}.dump(); };
    // The common form of a node's error: a code and a message, without the data member that would
    // carry the error value and the logs.
    const auto node_error = [&](int code, const char* message) {
        return error_body({{"code", code}, {"message", message}});
    };
    struct Case {
        const char* name;
        // The HTTP status is looked at along with the body: the same -32002 body is a refusal
        // under status 200 and leaves the outcome unknown under 502.
        long status;
        std::string body;
        std::optional<Outcome> outcome;  // none: sent, and the wait confirms it
        std::string text;                // the failure's, or the unknown outcome's reason
        // The node's status of the signature after a refusal: none for a node that knows nothing
        // of it, "unreadable" for a request that fails.
        std::optional<std::string> known = std::nullopt;
    };
    // Kept as a separate string because the case with an unreadable status reports both things:
    // this refusal first, then why the signature could not be looked up.
    const std::string refused = "RPC response error -32002: Transaction simulation failed: x";
    // The cases run from refusals, through refusals overruled by the signature's status, to
    // answers that prove nothing. An error without a code is quoted with "?" in its place, and a
    // 502 body that is not JSON adds nothing to the status in the message.
    const Case cases[] = {
        {"preflight failure", 200, node_error(-32002, "Transaction simulation failed: x"), Outcome::Failed,
         "RPC response error -32002: Transaction simulation failed: x"},
        {"unknown blockhash", 200,
         error_body({{"code", -32002}, {"message", "Transaction simulation failed: Blockhash not found"},
                     {"data", {{"err", "BlockhashNotFound"}, {"logs", json::array()}}}}),
         Outcome::Failed, "RPC response error -32002: Transaction simulation failed: Blockhash not found; 0 log messages:\n"},
        {"signature check", 200, node_error(-32003, "Transaction signature verification failure"), Outcome::Failed,
         "RPC response error -32003: Transaction signature verification failure"},
        {"precompile check", 200, node_error(-32006, "Transaction precompile verification failure"), Outcome::Failed,
         "RPC response error -32006: Transaction precompile verification failure"},
        {"too large", 200, node_error(-32602, "base64 encoded too large: 1700 bytes (max: encoded/raw 1644/1232)"),
         Outcome::Failed, "RPC response error -32602: base64 encoded too large: 1700 bytes (max: encoded/raw 1644/1232)"},
        // The node has this very transaction already (a send the HTTP layer repeated on a fresh
        // connection after the first went out): it is awaited like one just sent.
        {"already processed", 200,
         error_body({{"code", -32002}, {"message", "Transaction simulation failed: This transaction has already been processed"},
                     {"data", {{"err", "AlreadyProcessed"}}}}),
         std::nullopt, ""},
        // A refusal of a transaction the node ran: its status is the answer, never the refusal.
        {"refusal of a transaction the node knows", 200, node_error(-32002, "Transaction simulation failed: x"),
         std::nullopt, "", "finalized"},
        {"refusal of a transaction the node knows failed", 200, node_error(-32002, "Transaction simulation failed: x"),
         Outcome::Failed,
         "insufficient funds: the paying account holds less SOL than the amount (Error processing Instruction 0: custom "
         "program error: 0x1)",
         "failed"},
        {"refusal whose status cannot be read", 200, node_error(-32002, "Transaction simulation failed: x"),
         Outcome::Unknown, refused + "; the signature's status could not be read: error sending request: reset",
         "unreadable"},
        {"gateway error with a JSON body", 502, error_body({{"message", "upstream connect error"}}), Outcome::Unknown,
         "HTTP status 502: RPC response error ?: upstream connect error"},
        {"gateway error with a preflight failure's body", 502, node_error(-32002, "Transaction simulation failed: x"),
         Outcome::Unknown, "HTTP status 502: RPC response error -32002: Transaction simulation failed: x"},
        {"gateway error with a JSON text", 502, R"({"error":"Bad Gateway"})", Outcome::Unknown,
         "HTTP status 502: RPC response error ?: "},
        {"gateway error with an HTML body", 502, "<html>Bad Gateway</html>", Outcome::Unknown, "HTTP status 502"},
        {"internal error", 200, node_error(-32603, "Internal error"), Outcome::Unknown,
         "RPC response error -32603: Internal error"},
        {"unhealthy node", 200, node_error(-32005, "Node is behind by 42 slots"), Outcome::Unknown,
         "RPC response error -32005: Node is behind by 42 slots"},
        {"error without a code", 200, error_body({{"message", "no"}}), Outcome::Unknown, "RPC response error ?: no"},
        {"unreadable body", 200, "<html>ok</html>", Outcome::Unknown, "invalid RPC response: not a JSON object"},
        {"no signature", 200, R"({"jsonrpc":"2.0","id":1,"result":7})", Outcome::Unknown, "invalid RPC response: signature"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.transport->on("sendTransaction", [&c](const json&) {
            return Result<http::Response, HttpError>(http::Response{c.status, c.body});
        });
        // Height 10 is well below the limit of 100, so no case can end by expiry and the outcome
        // comes from the send's answer or from the signature's status.
        f.transport->result("getBlockHeight", 10);
        // True for cases in which the client checks the signature after a refusal. "already
        // processed" has neither a known status nor a Failed outcome, so it counts as a send that
        // went on and gets the finalized status of the last branch. In the branch for unknown
        // signatures, a finalized status follows the null, so a client that kept waiting would
        // report success and fail the test quickly.
        const bool refusal = c.known || c.outcome == Outcome::Failed;
        // Comparing an empty optional with a text gives false, so cases without a known status
        // pass on to the later branches.
        if (c.known == "unreadable") {
            f.transport->on("getSignatureStatuses", [](const json&) {
                return Result<http::Response, HttpError>(fail(HttpError{"error sending request: reset"}));
            });
        } else if (c.known) {
            // "failed" gives a finalized status that carries an on-chain error. The case then
            // expects the reason of that error in its message and nothing of the refusal's text.
            const json err = *c.known == "failed" ? json{{"InstructionError", {0, {{"Custom", 1}}}}} : json(nullptr);
            f.transport->result("getSignatureStatuses", statuses(status_of("finalized", err)));
        } else if (refusal) {
            // The node knows nothing of the signature; a send that goes on is confirmed.
            f.transport->on("getSignatureStatuses", in_turn({statuses(nullptr), statuses(status_of("finalized"))}));
        } else {
            // For cases that expect an unknown outcome this status would mean success. A client
            // that went on to wait after an unclear answer would therefore return a signature and
            // be caught by the ASSERT_FALSE below.
            f.transport->result("getSignatureStatuses", statuses(status_of("finalized")));
        }
        auto result = f.client.send_and_confirm_transaction(f.transaction, 100);
        // No outcome means that the wait confirmed the transaction, even where the first answer
        // was a refusal; the value is then the signature of the transaction that was sent.
        if (!c.outcome) {
            ASSERT_TRUE(result.ok()) << result.error().message;
            EXPECT_EQ(result.value(), f.transaction.signature());
            continue;
        }
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().outcome, *c.outcome);
        EXPECT_EQ(result.error().message, *c.outcome == Outcome::Unknown
                                              ? "outcome unknown for signature " + f.transaction.signature().to_base58() +
                                                    ": " + c.text + "; look it up before sending again"
                                              : c.text);
        // Nothing is awaited after the send's own answer failed it; a refusal is first checked
        // once against the signature's status.
        const std::vector<std::string> refusal_checked = {"sendTransaction", "getSignatureStatuses"};
        // The expected requests for an unclear answer: the client reports the unknown outcome at
        // once and leaves the lookup to its caller.
        const std::vector<std::string> send_alone = {"sendTransaction"};
        // Cases with a scripted status are not counted here. Of the rest, a refusal takes two
        // requests and an unknown outcome takes one.
        if (!c.known)
            EXPECT_EQ(f.transport->methods(), refusal ? refusal_checked : send_alone);
    }

    Fixture f;
    // A valid signature of another transaction, so the answer is well formed and fails on the
    // comparison alone. Neither height nor status is scripted in this fixture, so the client has
    // to stop at the send's answer.
    const Signature other = f.make_transaction().signature();
    f.transport->result("sendTransaction", other.to_base58());
    auto mismatched = f.client.send_and_confirm_transaction(f.transaction, 100);
    EXPECT_TRUE(mismatched.error().unknown());
    EXPECT_NE(mismatched.error().message.find("the node answered another signature, " + other.to_base58()),
              std::string::npos);
}

// A status is believed only when the members that tell success or failure are all there and
// agree: anything else makes the answer unreadable, never a success, and the wait ends with an
// unknown outcome.
TEST(SignatureStatuses, AreReadStrictly) {
    // The complete entry from which most cases are derived by changing one or two members. Its
    // members agree in pairs: a null err with status.Ok, and null confirmations with "finalized".
    const json finalized_success = {{"slot", 5}, {"confirmations", nullptr}, {"err", nullptr},
                                    {"status", {{"Ok", nullptr}}}, {"confirmationStatus", "finalized"}};
    // Used both as err and as status.Err, so a case can make the two members match or contradict
    // each other.
    const json failure = {{"InstructionError", {0, {{"Custom", 1}}}}};
    // Copies the complete entry and applies the changes, leaving the original as it was for the
    // next case. A discarded value removes the member and another value replaces it.
    const auto with = [&](std::initializer_list<std::pair<const char*, json>> changes) {
        json entry = finalized_success;
        for (const auto& [key, value] : changes) {
            // Null cannot stand for removal, because a null err and null confirmations are
            // meaningful: the first says success, the second says finalized. {"err", absent} takes
            // the member out, while {"err", nullptr} would keep it.
            if (value.is_discarded())
                entry.erase(key);
            else
                entry[key] = value;
        }
        return entry;
    };
    // The library's marker for a value that was thrown away during parsing. It does not occur as a
    // member of a real answer, so it is free to mean "remove this".
    const json absent(json::value_t::discarded);
    struct Case {
        const char* name;
        json entry;
        std::string unreadable;  // empty: read
    };
    // Two members may be left out, the deprecated status and confirmationStatus, but when present
    // they must agree with the others. Slot, confirmations and err are required. The entry holding
    // nothing but a slot is reported for its confirmations rather than its err, which fixes the
    // order of these two checks.
    const Case cases[] = {
        {"a finalized success", finalized_success, ""},
        {"a finalized failure", with({{"err", failure}, {"status", {{"Err", failure}}}}), ""},
        {"a processed success", with({{"confirmations", 0}, {"confirmationStatus", "processed"}}), ""},
        {"a confirmed success", with({{"confirmations", 12}, {"confirmationStatus", "confirmed"}}), ""},
        {"without the deprecated status", with({{"status", absent}}), ""},
        {"without a confirmation status", with({{"confirmationStatus", absent}}), ""},
        {"no err", json{{"slot", 5}}, "signature status without confirmations"},
        {"no err member", with({{"err", absent}}), "signature status without err"},
        {"the failure only in status.Err", with({{"status", {{"Err", failure}}}}),
         "signature status whose status and err disagree"},
        {"a success only in status.Ok", with({{"err", failure}}), "signature status whose status and err disagree"},
        {"another failure in status.Err", with({{"err", "AccountInUse"}, {"status", {{"Err", failure}}}}),
         "signature status whose status and err disagree"},
        {"an err that is no transaction error", with({{"err", "outcome unknown for signature x"}, {"status", absent}}),
         "signature status err"},
        {"an err of another type", with({{"err", false}, {"status", absent}}), "signature status err"},
        {"finalized with a count", with({{"confirmations", 3}}),
         "signature status whose confirmationStatus and confirmations disagree"},
        {"confirmed but rooted", with({{"confirmationStatus", "confirmed"}}),
         "signature status whose confirmationStatus and confirmations disagree"},
        {"an unknown level", with({{"confirmationStatus", "rooted"}}), "signature status confirmationStatus"},
        {"no slot", with({{"slot", absent}}), "slot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // This script stays in place for both halves of the case: the direct read here and the
        // wait after a send further down.
        f.transport->result("getSignatureStatuses", statuses(c.entry));
        auto read = f.client.get_signature_statuses({f.transaction.signature()});
        if (c.unreadable.empty()) {
            ASSERT_TRUE(read.ok()) << read.error().message;
            ASSERT_TRUE(read.value().at(0).has_value());
            // The error value is kept as the node gave it, null for a success. The readable cases
            // all have an err member, which this lookup in a const object requires.
            EXPECT_EQ(read.value()[0]->err, c.entry["err"]);
            continue;
        }
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().message, "invalid RPC response: " + c.unreadable);

        // The wait reads the same answer: the outcome is unknown, never confirmed.
        f.accept_send();
        // Below the limit of 100, so the wait cannot end by expiry before the unreadable status is
        // reported.
        f.transport->result("getBlockHeight", 10);
        auto waited = f.client.send_and_confirm_transaction(f.transaction, 100);
        ASSERT_FALSE(waited.ok());
        EXPECT_EQ(waited.error().message, "outcome unknown for signature " + f.transaction.signature().to_base58() +
                                              ": invalid RPC response: " + c.unreadable +
                                              "; look it up before sending again");
    }
}

// The bound holds only while the node's height stands still: a height that moves keeps the wait
// going past it (a slow cluster), one that stops ends it with an unknown outcome.
TEST(SendAndConfirm, TheBoundCountsFromTheHeightsLastMove) {
    // Pins the default, since the rest of this test sets its own bound of 200 ms and would not
    // notice a change.
    EXPECT_EQ(ClientConfig{}.confirm_timeout, std::chrono::minutes(2));
    // Swaps in a client with a pause of 10 ms between rounds and a bound of 200 ms. It uses the
    // fixture's transport, so scripts set before or after the swap apply to it.
    const auto bounded = [](Fixture& f) {
        f.client = RpcClient(ClientConfig{"http://x/", Commitment::Finalized, DEFAULT_RPC_TIMEOUT,
                                          std::chrono::milliseconds(10), std::chrono::milliseconds(200)},
                             f.transport);
        f.accept_send();
    };
    {
        SCOPED_TRACE("moving");
        Fixture f;
        bounded(f);
        // Forty rounds with a pause of 10 ms take about 400 ms, twice the bound, so the wait
        // succeeds only if a moving height restarts the count. Fewer rounds or a shorter pause
        // could finish within 200 ms and prove nothing.
        std::vector<json> heights;
        std::vector<json> answers;
        for (int round = 0; round < 40; ++round) {
            // Heights 10 to 49, one higher each round and far below the limit of 1000. The 41st
            // round, which brings the finalized status, sees 49 again.
            heights.emplace_back(10 + round);
            answers.push_back(statuses(nullptr));
        }
        answers.push_back(statuses(status_of("finalized")));
        f.transport->on("getBlockHeight", in_turn(heights));
        f.transport->on("getSignatureStatuses", in_turn(answers));
        auto result = f.client.send_and_confirm_transaction(f.transaction, 1000);
        ASSERT_TRUE(result.ok()) << result.error().message;
    }
    {
        SCOPED_TRACE("standing still");
        Fixture f;
        bounded(f);
        // The heights go 7, 9, 8 and then stay at 8. A lower height is not a move, so the time
        // counts from the 9, and the message names 9 rather than the last height read.
        f.transport->on("getBlockHeight", in_turn({7, 9, 8}));
        f.transport->result("getSignatureStatuses", statuses(nullptr));
        auto result = f.client.send_and_confirm_transaction(f.transaction, 1000);
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error().unknown());
        EXPECT_EQ(result.error().message, "outcome unknown for signature " + f.transaction.signature().to_base58() +
                                              ": no final status, and the node's block height stayed at 9 for 200 ms; "
                                              "look it up before sending again");
    }
}

// The one blockhash-sign-send path: each step's failure behind the caller's own prefix, the
// outcome of the send kept, and the hooks called only around a transaction that was signed.
TEST(SignAndSend, EachStepsFailureCarriesTheCallersPrefixAndTheHooksFollowTheSend) {
    // Where the path breaks off. Refused is a node's error, which gives a failure; NoAnswer is a
    // broken exchange after which the transaction may still land, which gives an unknown outcome.
    enum class Fails { Nothing, Blockhash, Signing, Refused, NoAnswer };
    // The prefixes for the blockhash, the signing and the send, in that order. They differ so that
    // a failure reported under another step's prefix is noticed.
    const SendTexts texts{"B> ", "S> ", "T> "};
    for (const Fails fails : {Fails::Nothing, Fails::Blockhash, Fails::Signing, Fails::Refused, Fails::NoAnswer}) {
        SCOPED_TRACE(static_cast<int>(fails));
        Fixture f;
        if (fails == Fails::Blockhash) {
            f.transport->on("getLatestBlockhash", [](const json&) {
                return Result<http::Response, HttpError>(fail(HttpError{"connection refused"}));
            });
        } else {
            // The last valid height of 9 is returned to the caller through the sending hook, and
            // the node's height of 5 below stays under it.
            f.transport->result("getLatestBlockhash",
                                with_context({{"blockhash", Hash{}.to_base58()}, {"lastValidBlockHeight", 9}}));
        }
        f.transport->on("sendTransaction", [fails](const json& request) {
            if (fails == Fails::NoAnswer)
                return Result<http::Response, HttpError>(fail(HttpError{"connection reset"}));
            if (fails == Fails::Refused)
                return Result<http::Response, HttpError>(http::Response{
                    200, json{{"id", request["id"]}, {"error", {{"code", -32002}, {"message", "no"}}}}.dump()});
            // sign_and_send makes the signature itself, so the test cannot know it beforehand. The
            // handler decodes the transaction from the request and answers the signature found in
            // it, as a node would, which also proves that the bytes sent can be read back.
            const auto wire = crypto::base64_decode(request["params"][0].get<std::string>()).value();
            const Signature sent = Transaction::deserialize(wire).value().signature();
            return Result<http::Response, HttpError>(http::Response{
                200, json{{"jsonrpc", "2.0"}, {"id", request["id"]}, {"result", sent.to_base58()}}.dump()});
        });
        f.transport->result("getBlockHeight", 5);
        // A refusal is checked against the signature's status, which the node does not know.
        f.transport->result("getSignatureStatuses",
                            fails == Fails::Refused ? statuses(nullptr) : statuses(status_of("finalized")));
        // A key that is not the payer of the transfer. Signing with it leaves the payer's
        // signature out, so the path stops after the blockhash and before anything is sent.
        const Keypair stranger = Keypair::generate();
        const Instruction ix = system::transfer(f.payer.pubkey(), Keypair::generate().pubkey(), 1);
        const Keypair* signers[] = {fails == Fails::Signing ? &stranger : &f.payer};
        std::vector<Sending> sent;
        std::vector<Signature> failed;
        SendHooks hooks;
        // Hands over the signature and the last valid block height. It is called for a send
        // without an answer too, which is when the caller most needs the signature to look up.
        hooks.sending = [&sent](const Sending& sending) { sent.push_back(sending); };
        // Called for a refusal but not for an unknown outcome: the transaction may still land
        // then, and a caller told of a failure could send the payment a second time.
        hooks.failed = [&failed](const Signature& signature) { failed.push_back(signature); };
        // Asked to reword a failure only: an unknown outcome's text names what to look up.
        size_t reworded = 0;
        hooks.reason = [&reworded](const std::string&, const Transaction&) -> std::optional<std::string> {
            ++reworded;
            return "reworded";
        };
        auto signature = sign_and_send(f.client, std::span(&ix, 1), signers, texts, hooks);
        const std::vector<std::string> asked = f.transport->methods();
        // The request left the client in these three cases. A refused send counts as well, since
        // the refusal is itself the answer to it.
        const bool went_out = fails == Fails::Nothing || fails == Fails::Refused || fails == Fails::NoAnswer;
        // One send at most: neither a refusal nor a lost answer makes the path send the
        // transaction again.
        EXPECT_EQ(std::ranges::count(asked, "sendTransaction"), went_out ? 1 : 0);
        ASSERT_EQ(sent.size(), went_out ? 1u : 0u);
        if (went_out) {
            // The height comes unchanged from the scripted getLatestBlockhash answer.
            EXPECT_EQ(sent[0].last_valid_block_height, 9u);
        }
        EXPECT_EQ(failed.size(), fails == Fails::Refused ? 1u : 0u);
        EXPECT_EQ(reworded, fails == Fails::Refused ? 1u : 0u);
        if (fails == Fails::Nothing) {
            ASSERT_TRUE(signature.ok()) << signature.error().message;
            EXPECT_EQ(signature.value(), sent[0].signature);
            continue;
        }
        ASSERT_FALSE(signature.ok());
        const std::string prefix = fails == Fails::Blockhash ? "B> " : fails == Fails::Signing ? "S> " : "T> ";
        // rfind with position 0 finds the prefix at the very beginning or not at all, so a result
        // of 0 means that the message starts with it.
        EXPECT_EQ(signature.error().message.rfind(prefix, 0), 0u) << signature.error().message;
        EXPECT_EQ(signature.error().unknown(), fails == Fails::NoAnswer);
        // The reason hook replaces the node's whole text, code included, while the caller's prefix
        // stays in front.
        if (fails == Fails::Refused)
            EXPECT_EQ(signature.error().message, "T> reworded");
        if (fails == Fails::NoAnswer) {
            // The reason hook was not asked here, so the message keeps the signature that was
            // reported to the sending hook, and the two can be matched.
            EXPECT_EQ(signature.error().message.rfind("T> outcome unknown for signature " + sent[0].signature.to_base58(), 0),
                      0u);
        }
    }
}

// A preflight the node refuses: a known reason in words before the node's text, and the program
// logs after it as before; an unknown one as the node gave it.
TEST(SendAndConfirm, ARefusedPreflightSaysAKnownReasonInWords) {
    const std::vector<std::string> logs = {"Program 11111111111111111111111111111111 invoke [1]",
                                           "Transfer: insufficient lamports 1, need 5"};
    // The first instruction of the fixture's transaction is a System program transfer. For that
    // program code 1 has a known reason, while 7 has none in this test's expectation and is left
    // in the node's words.
    for (const int code : {1, 7}) {
        SCOPED_TRACE(code);
        Fixture f;
        // The code is written in decimal after "0x", which agrees with hexadecimal for codes up to
        // 9. A larger code added to the loop would need converting.
        const std::string node_text = "Transaction simulation failed: Error processing Instruction 0: custom program error: 0x" +
                                      std::to_string(code);
        f.transport->on("sendTransaction", [&](const json& request) {
            json error = {{"code", -32002},
                          {"message", node_text},
                          {"data", {{"err", {{"InstructionError", {0, {{"Custom", code}}}}}}, {"logs", logs}}}};
            return Result<http::Response, HttpError>(http::Response{200, json{{"id", request["id"]}, {"error", error}}.dump()});
        });
        // The node knows nothing of the signature, so the refusal stands and its text is what the
        // client reports.
        f.transport->result("getSignatureStatuses", statuses(nullptr));
        // The form of the logs in a message: their count, then one line per log, indented by two
        // spaces and ended by a line break.
        const std::string log_lines = "; 2 log messages:\n  " + logs[0] + "\n  " + logs[1] + "\n";
        // For code 1 the reason comes first and the node's text follows in parentheses; for code 7
        // the node's text stands alone. The code prefix and the logs are the same in both.
        EXPECT_EQ(f.client.send_and_confirm_transaction(f.transaction, 100).error().message,
                  "RPC response error -32002: " +
                      (code == 1 ? "insufficient funds: the paying account holds less SOL than the amount (" + node_text + ")"
                                 : node_text) +
                      log_lines);
    }
}

// With stop_after_timeout, a time-out ends the client's asking: later requests (of copies too)
// fail at once. Other failures, and clients without the option, go on asking.
TEST(RpcErrors, StopAfterTimeoutAsksNoMoreOnceARequestTimedOut) {
    const Pubkey key = Keypair::generate().pubkey();
    struct Case {
        const char* name;
        bool stop_after_timeout;
        bool timed_out;
        // Counted at the transport, so a read that the client answers by itself does not add to
        // it.
        size_t requests;  // of three balance reads
    };
    // In the first case the first read times out and the next two are answered without a request,
    // leaving 1. In the others the three reads all reach the transport.
    const Case cases[] = {
        {"time-out, stopping", true, true, 1},
        {"other failure, stopping", true, false, 3},
        {"time-out, not stopping", false, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto transport = std::make_shared<ScriptedTransport>();
        const bool timed_out = c.timed_out;
        transport->on("getBalance", [timed_out](const json&) {
            return Result<http::Response, HttpError>(fail(HttpError{"error sending request: no answer", timed_out}));
        });
        ClientConfig config{"http://x/"};
        config.stop_after_timeout = c.stop_after_timeout;
        const RpcClient client(config, transport);
        // The request that timed out reports its own error; the text about not asking is for those
        // that come after it.
        EXPECT_EQ(client.get_balance(key).error().message, "error sending request: no answer");
        // Copied after the failure, so the copy must take over the stopped state. It then sends no
        // request of its own, which the count below would show.
        const RpcClient copy = client;
        for (const RpcClient* asking : {&client, &copy}) {
            const std::string text = asking->get_balance(key).error().message;
            EXPECT_EQ(text, c.requests == 1 ? std::string(NOT_ASKED_AFTER_TIMEOUT_TEXT)
                                            : std::string("error sending request: no answer"));
        }
        EXPECT_EQ(transport->methods().size(), c.requests);
    }
}

// Walks through the kinds of failure with one fixture, replacing a method's script before the call
// that needs it. The order of a script and its call is therefore part of the test.
TEST(RpcErrors, TextsOfNodeTransportAndShapeFailures) {
    Fixture f;
    // The data has logs but no err, so the message is the node's text followed by the logs. "log
    // messages" stays plural even for one.
    f.transport->on("sendTransaction", [](const json& request) {
        json error = {{"code", -32002},
                      {"message", "Transaction simulation failed: Attempt to debit an account but found no record of a prior credit."},
                      {"data", {{"logs", json::array({"line one"})}}}};
        return Result<http::Response, HttpError>(http::Response{200, json{{"id", request["id"]}, {"error", error}}.dump()});
    });
    f.transport->result("getSignatureStatuses", statuses(nullptr));
    EXPECT_EQ(f.client.send_and_confirm_transaction(f.transaction, 100).error().message,
              "RPC response error -32002: Transaction simulation failed: Attempt to debit an account but found no "
              "record of a prior credit.; 1 log messages:\n  line one\n");
    f.transport->on("getHealth", [](const json&) { return Result<http::Response, HttpError>(fail(HttpError{"error sending request: Timeout was reached"})); });
    EXPECT_EQ(f.client.get_health().error().message, "error sending request: Timeout was reached");
    // The body is not JSON, so the status is all that can be quoted; "busy" does not appear in the
    // message.
    f.transport->on("getBalance", [](const json&) { return Result<http::Response, HttpError>(http::Response{503, "busy"}); });
    EXPECT_EQ(f.client.get_balance(f.payer.pubkey()).error().message, "HTTP status 503");
    // The amount is a number where the RPC interface uses a decimal string, and decimals are
    // absent, so no token amount can be read from it.
    f.transport->result("getTokenSupply", with_context({{"amount", 5}}));
    EXPECT_EQ(f.client.get_token_supply(f.payer.pubkey()).error().message, "invalid RPC response: token amount");
    // Decimals are a byte on the chain; a larger number is no token amount, not a wrapped byte.
    f.transport->result("getTokenSupply", with_context({{"amount", "5"}, {"decimals", 256}}));
    // Cut to a byte, 256 would become 0, and the amount of 5 would be taken for five whole tokens.
    EXPECT_EQ(f.client.get_token_supply(f.payer.pubkey()).error().message, "invalid RPC response: token amount");
    // The largest value a byte holds is accepted, which puts the limit exactly between 255 and
    // 256.
    f.transport->result("getTokenSupply", with_context({{"amount", "5"}, {"decimals", 255}}));
    EXPECT_EQ(f.client.get_token_supply(f.payer.pubkey()).value().decimals, 255);
    // Health has to be a string; a number does not count as healthy merely because the node
    // answered without an error.
    f.transport->result("getHealth", 1);
    EXPECT_FALSE(f.client.get_health().ok());
    // The text has about 76,000 characters and would pass a limit on size, so it is the depth that
    // refuses it. Code that walks a JSON value recursively uses stack for each level, which is why
    // depth needs a limit of its own.
    f.transport->on("getHealth", [](const json&) {
        return Result<http::Response, HttpError>(
            http::Response{200, R"({"jsonrpc": "2.0", "id": 1, "result": )" + std::string(38'000, '[') +
                                    std::string(38'000, ']') + "}"});
    });
    EXPECT_EQ(f.client.get_health().error().message, "invalid RPC response: nested more than 127 levels deep");
}

// A node's message and its program logs are quoted by their first 512 characters and their size:
// a 50 MB message once became a 52 MB answer and, through the status bar's check, a frozen window.
TEST(RpcErrors, LongMessagesAndLogsAreCutToTheirBeginning) {
    Fixture f;
    // Far longer than the 512 characters kept, so the expected text shows both the cut and the
    // full size behind it.
    const std::string message(200'000, 'm');
    // A line has 33 characters, 36 with the indent and the line break, so the 5,000 lines come to
    // 180,000 bytes.
    std::vector<std::string> logs(5'000, "Program log: " + std::string(20, 'l'));
    f.transport->on("sendTransaction", [&](const json& request) {
        json error = {{"code", -32002}, {"message", message}, {"data", {{"logs", logs}}}};
        return Result<http::Response, HttpError>(http::Response{200, json{{"id", request["id"]}, {"error", error}}.dump()});
    });
    f.transport->result("getSignatureStatuses", statuses(nullptr));
    const std::string log_text = "  Program log: " + std::string(20, 'l') + "\n";
    // Rebuilds what is kept of the logs: 14 whole lines of 36 bytes make 504, and 8 bytes of the
    // next line, "  Progra", fill up the 512. The cut goes through the joined logs as one text and
    // not line by line.
    std::string first_logs;
    while (first_logs.size() + log_text.size() <= 512)
        first_logs += log_text;
    first_logs += log_text.substr(0, 512 - first_logs.size());
    EXPECT_EQ(f.client.send_and_confirm_transaction(f.transaction, 100).error().message,
              "RPC response error -32002: " + std::string(512, 'm') + "\u2026 (200000 bytes); 5000 log messages:\n" +
                  first_logs + "\u2026 (" + std::to_string(5'000 * log_text.size()) + " bytes)");
    // The JSON text begins with 12 characters before the value, so 500 of the letters fit into
    // 512. The full size is 12 + 1,000 + 2 for the closing quote and brace, 1,014 bytes.
    EXPECT_EQ(transaction_error_text(json{{"Unknown", std::string(1'000, 'u')}}),
              "{\"Unknown\":\"" + std::string(500, 'u') + "\u2026 (1014 bytes)");
    // The cut applies to the inner error alone: the words naming the instruction stay in front
    // whole, and the 600 bytes are those of the error's name.
    EXPECT_EQ(transaction_error_text(json{{"InstructionError", {0, std::string(600, 'E')}}}),
              "Error processing Instruction 0: " + std::string(512, 'E') + "\u2026 (600 bytes)");
}

// An answer is bounded by what its call can hold, not by the HTTP layer's 64 MiB: a small answer's
// body by 1 MiB, any value by what it takes once parsed (a document of empty arrays takes 16 times
// its text), and account data by 64 KiB however well it compresses.
TEST(AnswerBounds, RefuseWhatTheCallCannotHold) {
    // Splices raw text into an answer, so that sizes can be set to the byte without building and
    // serialising a JSON value first. The text given must be valid JSON by itself.
    auto answer = [](std::string result) {
        return [result](const json&) {
            return Result<http::Response, HttpError>(http::Response{200, R"({"jsonrpc":"2.0","id":1,"result":)" + result + "}"});
        };
    };
    // Makes an array text of equal items: repeated("[]", 3) gives [[],[],[]]. The comma goes
    // before each item but the first.
    auto repeated = [](const std::string& item, size_t count) {
        std::string text = "[";
        for (size_t i = 0; i < count; ++i)
            text += (i == 0 ? "" : ",") + item;
        return text + "]";
    };
    Fixture f;
    // The padding alone is 1 MiB, so with the envelope around it the body is just over the limit.
    // It is refused as a failed exchange although the transport delivered it whole.
    f.transport->on("getBalance", answer(R"({"context":{"slot":1},"value":5,"pad":")" + std::string(1024 * 1024, 'p') + "\"}"));
    EXPECT_EQ(f.client.get_balance(f.payer.pubkey()).error().message,
              "error sending request: response body larger than 1 MiB");
    // 200,000 empty arrays with their commas take about 600,000 characters, within the 1 MiB for
    // the body. The refusal comes from the second bound, on what the value takes once parsed.
    f.transport->on("getBalance", answer(R"({"context":{"slot":1},"value":5,"pad":)" + repeated("[]", 200'000) + "}"));
    EXPECT_EQ(f.client.get_balance(f.payer.pubkey()).error().message, "invalid RPC response: answer too large");
    // Also a large answer, but one long string takes about as much memory as text, so it passes
    // both bounds. The unknown "pad" member is ignored and the balance is read.
    f.transport->on("getBalance", answer(R"({"context":{"slot":1},"value":5,"pad":")" + std::string(900'000, 'p') + "\"}"));
    EXPECT_EQ(f.client.get_balance(f.payer.pubkey()).value(), 5u);

    // Puts the bytes into the form the node uses, base64 text with a tag naming the encoding.
    // Bytes given with the zstd tag must have been compressed by the caller.
    auto account_with = [](std::span<const uint8_t> data, const char* tag) {
        return json{{"lamports", 1},
                    {"owner", "11111111111111111111111111111111"},
                    {"data", {crypto::base64_encode(data), tag}},
                    {"executable", false}};
    };
    // ZSTD_compressBound gives the size a frame can reach at worst, so the buffer suffices in one
    // call; the second resize cuts it to the size actually written.
    auto zstd = [](const std::vector<uint8_t>& data) {
        std::vector<uint8_t> frame(ZSTD_compressBound(data.size()));
        frame.resize(ZSTD_compress(frame.data(), frame.size(), data.data(), data.size(), 3));
        return frame;
    };
    const std::vector<uint8_t> largest(MAX_ACCOUNT_DATA_BYTES, 7);
    // One byte past the limit, against the vector above that meets it exactly, so a comparison
    // that is off by one fails in one of the two.
    const std::vector<uint8_t> larger(MAX_ACCOUNT_DATA_BYTES + 1, 7);
    // Zeros shrink to a tiny frame, so neither the body nor the base64 text gives the size away.
    // The limit has to act on the decompressed bytes.
    const std::vector<uint8_t> ten_mebibytes(10 * 1024 * 1024, 0);
    // The same key fills all the places, since the scripted answers do not depend on the keys.
    // What matters to the client is how many there are.
    std::vector<Pubkey> keys(MAX_MULTIPLE_ACCOUNTS, f.payer.pubkey());
    struct Case {
        const char* name;
        json account;
        const char* error;  // none: read
    };
    const Case cases[] = {
        {"64 KiB", account_with(largest, "base64"), nullptr},
        {"64 KiB compressed", account_with(zstd(largest), "base64+zstd"), nullptr},
        {"one byte more", account_with(larger, "base64"), "invalid RPC response: account data larger than 64 KiB"},
        {"one byte more compressed", account_with(zstd(larger), "base64+zstd"),
         "invalid RPC response: account data larger than 64 KiB"},
        {"10 MiB compressed", account_with(zstd(ten_mebibytes), "base64+zstd"),
         "invalid RPC response: account data larger than 64 KiB"},
    };
    // The two methods are read under the same limit and give the same texts. The shape differs:
    // getMultipleAccounts has a list in its value, getAccountInfo the account itself.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.transport->result("getMultipleAccounts", with_context(json::array({c.account})));
        f.transport->result("getAccountInfo", with_context(c.account));
        auto one = f.client.get_account_info(f.payer.pubkey());
        auto many = f.client.get_multiple_accounts(std::span(keys).first(1));
        if (c.error == nullptr) {
            EXPECT_EQ(one.value()->data.size(), MAX_ACCOUNT_DATA_BYTES);
            EXPECT_EQ(many.value()[0]->data.size(), MAX_ACCOUNT_DATA_BYTES);
        } else {
            EXPECT_EQ(one.error().message, c.error);
            EXPECT_EQ(many.error().message, c.error);
        }
    }
    // A full batch of the largest accounts is read; the body of a batch is bounded by its length.
    f.transport->result("getMultipleAccounts",
                        with_context(json(std::vector<json>(MAX_MULTIPLE_ACCOUNTS, account_with(largest, "base64")))));
    EXPECT_EQ(f.client.get_multiple_accounts(keys).value().size(), MAX_MULTIPLE_ACCOUNTS);
    // The script still answers a full batch, but ten keys allow a smaller body, so the same answer
    // is now refused. Only the start of the text is compared, which leaves the exact limit open.
    EXPECT_EQ(f.client.get_multiple_accounts(std::span(keys).first(10)).error().message.rfind(
                  "error sending request: response body larger than ", 0),
              0u);
}

// An answer of an unexpected JSON type has to end in the client's own error text naming the part
// concerned. The JSON library throws on such types, so a read without a check would leave the
// client as an exception instead.
TEST(RpcErrors, AnswersOfTheWrongJsonTypeFailWithTheClientsText) {
    const std::string system = "11111111111111111111111111111111";
    // A well-formed account. Cases break one member at a time, so the text must name that member
    // and not another.
    const json account = {{"lamports", 10}, {"owner", system}, {"data", {"", "base64"}}, {"executable", false}};
    // Takes the object by value, so the shared account stays well formed for the cases that
    // follow.
    auto with = [](json object, const std::string& key, json value) {
        object[key] = std::move(value);
        return object;
    };
    struct Case {
        const char* method;
        json result;
        const char* error;
    };
    // A string of digits is not converted into a number, and -1 is no balance, because lamports
    // are unsigned. Rent, health and block height are scripted without the context envelope, since
    // these methods answer the bare value.
    const Case cases[] = {
        {"getAccountInfo", 5, "invalid RPC response: missing value"},
        {"getAccountInfo", with_context("account"), "invalid RPC response: account"},
        {"getAccountInfo", with_context(with(account, "lamports", "10")), "invalid RPC response: lamports"},
        {"getAccountInfo", with_context(with(account, "owner", 5)), "invalid RPC response: owner"},
        {"getAccountInfo", with_context(with(account, "data", "AAAA")), "invalid RPC response: account data"},
        {"getAccountInfo", with_context(with(account, "executable", "yes")), "invalid RPC response: executable"},
        {"getBalance", with_context("1"), "invalid RPC response: balance"},
        {"getBalance", with_context(-1), "invalid RPC response: balance"},
        {"getLatestBlockhash", with_context({{"blockhash", 5}}), "invalid RPC response: blockhash"},
        {"getLatestBlockhash", with_context({{"blockhash", system}, {"lastValidBlockHeight", "9"}}),
         "invalid RPC response: lastValidBlockHeight"},
        {"getMinimumBalanceForRentExemption", json::array(), "invalid RPC response: rent"},
        {"getTokenAccountsByOwner", with_context(json::object()), "invalid RPC response: token accounts"},
        {"getTokenAccountsByOwner", with_context(json::array({{{"pubkey", 1}, {"account", account}}})),
         "invalid RPC response: token account"},
        {"getTokenAccountsByOwner", with_context(json::array({{{"pubkey", system}, {"account", with(account, "owner", nullptr)}}})),
         "invalid RPC response: token account owner"},
        {"getTokenSupply", with_context({{"amount", "5"}, {"decimals", "9"}}), "invalid RPC response: token amount"},
        {"getHealth", json::object(), "invalid RPC response: health is not a string"},
        {"getBlockHeight", "9", "invalid RPC response: block height"},
        {"getSignatureStatuses", with_context(json::array({5})), "invalid RPC response: signature status"},
        {"getSignatureStatuses", with_context(json::array({{{"slot", "1"}}})), "invalid RPC response: slot"},
        {"getSignatureStatuses", with_context(json::array({{{"slot", 1}, {"confirmations", "2"}}})),
         "invalid RPC response: confirmations"},
    };
    for (const Case& c : cases) {
        // Several cases share a method, so the trace adds the answer to tell them apart.
        SCOPED_TRACE(std::string(c.method) + " " + c.result.dump());
        Fixture f;
        f.transport->result(c.method, c.result);
        const Pubkey key = f.payer.pubkey();
        const std::string method = c.method;
        // The branches turn a method's name into the client call that asks it. The last one takes
        // whatever is left, so a case for a new method needs a branch of its own; otherwise
        // getSignatureStatuses would be asked without a script.
        std::string error;
        if (method == "getAccountInfo")
            error = f.client.get_account_info(key).error().message;
        else if (method == "getBalance")
            error = f.client.get_balance(key).error().message;
        else if (method == "getLatestBlockhash")
            error = f.client.get_latest_blockhash().error().message;
        else if (method == "getMinimumBalanceForRentExemption")
            error = f.client.get_minimum_balance_for_rent_exemption(165).error().message;
        else if (method == "getTokenAccountsByOwner")
            error = f.client.get_token_accounts_by_owner(key, spl_token_program_id()).error().message;
        else if (method == "getTokenSupply")
            error = f.client.get_token_supply(key).error().message;
        else if (method == "getHealth")
            error = f.client.get_health().error().message;
        else if (method == "getBlockHeight")
            error = f.client.get_block_height().error().message;
        else
            error = f.client.get_signature_statuses({f.transaction.signature()}).error().message;
        EXPECT_EQ(error, c.error);
    }
}

// The tag in the answer decides how the data is decoded, not the encoding that was asked for.
TEST(AccountInfo, DecodesByTheReturnedEncodingTag) {
    Fixture f;
    const std::vector<uint8_t> data(3000, 0x5a);
    std::vector<uint8_t> compressed(ZSTD_compressBound(data.size()));
    compressed.resize(ZSTD_compress(compressed.data(), compressed.size(), data.data(), data.size(), 3));
    // The rentEpoch is a floating-point number equal to 2^64, one more than the largest uint64_t.
    // The account has to be readable with it, so the member must not be demanded as an integer.
    auto answer_with = [&](std::string text, std::string tag) {
        f.transport->result("getAccountInfo",
                            with_context({{"lamports", 10}, {"owner", "11111111111111111111111111111111"},
                                          {"data", {text, tag}}, {"executable", false}, {"rentEpoch", 1.8446744073709552e19}}));
    };
    // The node may answer plain base64 even when zstd was asked for, and the reverse.
    answer_with(crypto::base64_encode(compressed), "base64+zstd");
    // Plain base64 was asked for and a compressed frame came. Following the request instead of the
    // tag would return the frame's bytes as the account's data.
    auto info = f.client.get_account_info(f.payer.pubkey(), AccountEncoding::Base64).value();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->data, data);
    EXPECT_EQ(info->lamports, 10u);
    answer_with(crypto::base64_encode(data), "base64");
    EXPECT_EQ(f.client.get_account_info(f.payer.pubkey(), AccountEncoding::Base64Zstd).value()->data, data);
    // The request did name zstd, so the plain answer read just before was really the reverse case.
    EXPECT_EQ(f.transport->last("getAccountInfo")["params"][1]["encoding"], "base64+zstd");
    // The frame is shortened before it is encoded, so the base64 is valid and the failure comes
    // from decompression. Part of the data is not passed off as the whole account.
    answer_with(crypto::base64_encode(std::span(compressed).first(compressed.size() - 4)), "base64+zstd");
    EXPECT_FALSE(f.client.get_account_info(f.payer.pubkey()).ok());
    // A null value says that the account does not exist. That is a successful read with an empty
    // optional, which callers must tell apart from an error.
    f.transport->result("getAccountInfo", with_context(nullptr));
    EXPECT_FALSE(f.client.get_account_info(f.payer.pubkey()).value().has_value());
}

// Parsed is null both for data the node gave encoded and for a parsed member that is null itself,
// so the encoded flag is what tells them apart.
TEST(TokenAccounts, EncodedDataIsToldFromNullParsedData) {
    Fixture f;
    const std::string program = spl_token_program_id().to_base58();
    // The address is a plain label and not a real key; it passes because reading these entries
    // does not decode it. It shows which entry is which.
    auto entry = [&](const char* address, json data) {
        return json{{"pubkey", address}, {"account", {{"lamports", 1}, {"owner", program}, {"data", std::move(data)}}}};
    };
    f.transport->result("getTokenAccountsByOwner",
                        with_context(json::array({entry("Parsed", {{"program", "spl-token"}, {"parsed", {{"type", "account"}}}}),
                                                  entry("NullParsed", {{"program", "spl-token"}, {"parsed", nullptr}}),
                                                  entry("Encoded", json::array({"AAAA", "base64"}))})));
    auto accounts = f.client.get_token_accounts_by_owner(f.payer.pubkey(), spl_token_program_id()).value();
    ASSERT_EQ(accounts.size(), 3u);
    EXPECT_EQ(accounts[0].parsed, (json{{"type", "account"}}));
    EXPECT_FALSE(accounts[0].encoded);
    EXPECT_TRUE(accounts[1].parsed.is_null());
    EXPECT_FALSE(accounts[1].encoded);
    EXPECT_TRUE(accounts[2].parsed.is_null());
    EXPECT_TRUE(accounts[2].encoded);
}

// Takes the whole body, unlike the transport's result(), which builds the envelope for a single
// call. Batch answers and answers with an error member need that.
Result<http::Response, HttpError> answered(long status, const json& body) {
    return Result<http::Response, HttpError>(http::Response{status, body.dump()});
}

// The calls of a batch are answered by id in any order, and each answer is read as its call
// alone would be: the same accounts, the same texts for a node's error and a malformed answer.
TEST(RpcBatches, EachAnswerIsReadAsItsCallAlone) {
    const std::string program = spl_token_program_id().to_base58();
    const json account = {{"pubkey", program},
                          {"account", {{"lamports", 1}, {"owner", program}, {"data", {{"parsed", {{"type", "account"}}}}}}}};
    // Each call's answer without its id.
    const std::vector<json> answers = {
        {{"jsonrpc", "2.0"}, {"result", with_context(json::array({account, account}))}},
        {{"jsonrpc", "2.0"}, {"result", with_context(json::array())}},
        {{"jsonrpc", "2.0"}, {"error", {{"code", -32005}, {"message", "Node is behind"}}}},
        {{"jsonrpc", "2.0"}, {"error", {{"code", -32602}, {"message", std::string(600, 'm')}}}},
        {{"jsonrpc", "2.0"}, {"result", with_context(json::object())}},
        {{"jsonrpc", "2.0"}, {"result", json::object()}},
        {{"jsonrpc", "2.0"}, {"neither", 1}},
    };
    Fixture f;
    // Queries alternate between the two token programs, so an answer given to the wrong call would
    // also show up as other parameters in the comparison below.
    std::vector<TokenAccountsQuery> queries;
    for (size_t i = 0; i < answers.size(); ++i)
        queries.push_back({Keypair::generate().pubkey(), i % 2 == 0 ? spl_token_program_id() : token_2022_program_id()});
    // Answers from the last call to the first, with each entry given the id of its own call. A
    // client that matched by position would hand the first query the last answer.
    f.transport->on("batch", [&](const json& batch) {
        json reversed = json::array();
        // Counts down without going below zero: i is compared before it is lowered, so with seven
        // calls the body sees 6 to 0.
        for (size_t i = batch.size(); i-- > 0;) {
            json entry = answers[i];
            entry["id"] = batch[i]["id"];
            reversed.push_back(std::move(entry));
        }
        return answered(200, reversed);
    });
    // The batch as a whole succeeds although some of its calls fail. Each element is a result of
    // its own, in the order of the queries and not of the answers.
    const auto batched = f.client.get_token_accounts_by_owners(queries).value();
    const json sent = f.transport->last("batch");
    ASSERT_EQ(batched.size(), answers.size());
    EXPECT_EQ(batched[0].value().size(), 2u);
    EXPECT_EQ(batched[2].error().message, "RPC response error -32005: Node is behind");
    for (size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(answers[i].dump().substr(0, 120));
        // Gives the same answer to the single call, so any difference in result or text comes from
        // how the client reads it.
        f.transport->on("getTokenAccountsByOwner", [&](const json& request) {
            json entry = answers[i];
            entry["id"] = request["id"];
            return answered(200, entry);
        });
        const auto alone = f.client.get_token_accounts_by_owner(queries[i].owner, queries[i].program_id);
        const json asked = f.transport->last("getTokenAccountsByOwner");
        // Method and parameters must be the same whether asked alone or in a batch. The ids are
        // left out of the comparison, since they belong to the request and not to the call.
        EXPECT_EQ(sent[i]["method"], asked["method"]);
        EXPECT_EQ(sent[i]["params"], asked["params"]);
        ASSERT_EQ(batched[i].ok(), alone.ok());
        if (alone.ok())
            EXPECT_EQ(batched[i].value().size(), alone.value().size());
        else
            EXPECT_EQ(batched[i].error().message, alone.error().message);
    }
}

// A batch the node does not answer as one fails whole, so that the caller can ask its calls one
// by one; its answer is bounded as a whole; a time-out stops a stopping client as a single
// request's does.
TEST(RpcBatches, ABatchNotAnsweredAsOneFailsWhole) {
    // Builds a correct answer to the batch and lets the case alter single entries, so that a case
    // differs from a good answer in one respect.
    const auto each = [](const json& batch, const std::function<void(size_t, json&)>& change) {
        json out = json::array();
        for (size_t i = 0; i < batch.size(); ++i) {
            json entry = {{"jsonrpc", "2.0"}, {"id", batch[i]["id"]}, {"result", 5}};
            change(i, entry);
            out.push_back(std::move(entry));
        }
        return out;
    };
    // An array of 1,000 empty arrays, about 3,000 characters. Given to both entries it makes some
    // 6 KB of text, which at 16 times its size once parsed is far beyond the 16 KiB allowed below.
    std::string padding = "[";
    for (int i = 0; i < 1000; ++i)
        padding += i == 0 ? "[]" : ",[]";
    padding += "]";
    struct Case {
        const char* name;
        std::function<Result<http::Response, HttpError>(const json& batch)> answer;
        std::string error;
    };
    const Case cases[] = {
        {"one error object (batches not served)",
         [](const json&) {
             // One object in place of an array means that the node refused the batch itself, so
             // its error stands for the whole batch and not for one of the calls.
             return answered(200, {{"jsonrpc", "2.0"}, {"id", nullptr},
                                   {"error", {{"code", -32600}, {"message", "batch requests are not served"}}}});
         },
         "RPC response error -32600: batch requests are not served"},
        {"an error page",
         [](const json&) { return Result<http::Response, HttpError>(http::Response{413, "<html>too large</html>"}); },
         "HTTP status 413"},
        {"an answer short",
         [&](const json& batch) {
             // Both answers are built and the second is taken out, which leaves one answer for two
             // calls.
             json out = each(batch, [](size_t, json&) {});
             out.erase(1);
             return answered(200, out);
         },
         "invalid RPC response: batch answer of 1 answers to 2 calls"},
        {"an id twice",
         [&](const json& batch) { return answered(200, each(batch, [&](size_t, json& entry) { entry["id"] = batch[0]["id"]; })); },
         "invalid RPC response: batch answer without the id of a call"},
        {"an id of no call",
         [&](const json& batch) {
             // The count is right but the second id belongs to neither call. Accepting the entry
             // by its position would credit a call with an answer that is not its own.
             return answered(200, each(batch, [](size_t i, json& entry) {
                 if (i == 1)
                     entry["id"] = entry["id"].get<uint64_t>() + 1000;
             }));
         },
         "invalid RPC response: batch answer without the id of a call"},
        {"beyond the bound of the batch",
         [&](const json& batch) {
             return answered(200, each(batch, [&](size_t, json& entry) { entry["pad"] = json::parse(padding); }));
         },
         "invalid RPC response: answer too large"},
    };
    // The first call has null parameters, which leaves the "params" member out of the request, as
    // the comparison of the sent batch shows further down.
    const BatchCall calls[] = {{"getSlot", nullptr}, {"getBalance", json::array({"11111111111111111111111111111111"})}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.transport->on("batch", c.answer);
        // The body keeps the usual limit for small answers while the parsed value gets 16 KiB for
        // the batch as a whole, so the padded case fails on the second and the others stay clear
        // of both.
        const auto batch = f.client.request_batch(calls, AnswerBound{SMALL_ANSWER.body_bytes, 16 * 1024});
        ASSERT_FALSE(batch.ok());
        EXPECT_EQ(batch.error().message, c.error);
    }
    Fixture f;
    f.transport->on("batch", [&](const json& batch) { return answered(200, each(batch, [](size_t, json&) {})); });
    const auto batch = f.client.request_batch(calls).value();
    EXPECT_EQ(batch[0].value(), 5);
    EXPECT_EQ(batch[1].value(), 5);
    // The ids are taken from the request itself, since their numbering is the client's affair.
    // What is checked is the order of the calls and the exact members of each.
    EXPECT_EQ(f.transport->last("batch"),
              (json{{{"jsonrpc", "2.0"}, {"id", f.transport->last("batch")[0]["id"]}, {"method", "getSlot"}},
                    {{"jsonrpc", "2.0"},
                     {"id", f.transport->last("batch")[1]["id"]},
                     {"method", "getBalance"},
                     {"params", {"11111111111111111111111111111111"}}}}));

    // Set with the time-out flag, so that the stopping client has a reason to stop; the text alone
    // would not do it.
    f.transport->on("batch", [](const json&) {
        return Result<http::Response, HttpError>(fail(HttpError{"error sending request: Timeout was reached", true}));
    });
    // A client derived from the fixture's, with a stopped state of its own but the same transport,
    // so requests of both are counted together.
    const RpcClient stopping = f.client.stopping_after_timeout();
    EXPECT_EQ(stopping.request_batch(calls).error().message, "error sending request: Timeout was reached");
    EXPECT_TRUE(stopping.stopped_after_timeout());
    EXPECT_EQ(stopping.request_batch(calls).error().message, NOT_ASKED_AFTER_TIMEOUT_TEXT);
    // A time-out in a batch stops single requests as well. getSlot has no script here, so a
    // request for it would throw in the transport.
    EXPECT_EQ(stopping.request("getSlot", nullptr).error().message, NOT_ASKED_AFTER_TIMEOUT_TEXT);
    // The client it was made from goes on asking.
    EXPECT_FALSE(f.client.stopped_after_timeout());
    EXPECT_FALSE(f.client.request_batch(calls).ok());
    const auto methods = f.transport->methods();
    // Three batches reached the transport: the successful one, the one that timed out for the
    // stopping client and the last one of the original client. The two answered with the not-asked
    // text did not.
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "batch"), 3);
}

TEST(Zstd, RefusesGarbageAndOversizedOutput) {
    // These bytes do not begin with the zstd magic number, so decompression has to fail at the
    // start and return an error.
    const std::vector<uint8_t> garbage{1, 2, 3, 4, 5};
    EXPECT_FALSE(zstd_decompress(garbage).ok());
    const std::vector<uint8_t> data(100000, 0);
    std::vector<uint8_t> compressed(ZSTD_compressBound(data.size()));
    compressed.resize(ZSTD_compress(compressed.data(), compressed.size(), data.data(), data.size(), 3));
    EXPECT_EQ(zstd_decompress(compressed).value().size(), data.size());
    // The same frame that was read just before is refused once the caller's limit of 1,000 bytes
    // lies below its 100,000 bytes of content.
    EXPECT_EQ(zstd_decompress(compressed, 1000).error().message, "zstd: data too large");
    // Data of whole 128 KiB blocks fills the output buffer exactly at its end; such a frame once
    // read as truncated.
    const std::vector<uint8_t> blocks(8 * 128 * 1024, 0);
    compressed.resize(ZSTD_compressBound(blocks.size()));
    compressed.resize(ZSTD_compress(compressed.data(), compressed.size(), blocks.data(), blocks.size(), 3));
    EXPECT_EQ(zstd_decompress(compressed).value(), blocks);
    // With the last byte gone the frame has no proper end. It must be reported as truncated rather
    // than returned, however much of the content was already decompressed.
    EXPECT_EQ(zstd_decompress(std::span(compressed).first(compressed.size() - 1)).error().message, "zstd: truncated frame");
}

// Known errors become the wording users know from the Solana tools; an unknown one is shown as its
// JSON text, so nothing the node said is lost.
TEST(TransactionErrorText, KnownShapes) {
    EXPECT_EQ(transaction_error_text("AccountNotFound"), "Attempt to debit an account but found no record of a prior credit.");
    // The instruction's index is quoted as the node gave it, counted from 0, so 1 is the second
    // instruction.
    EXPECT_EQ(transaction_error_text(json{{"InstructionError", {1, "InvalidAccountData"}}}),
              "Error processing Instruction 1: invalid account data for instruction");
    EXPECT_EQ(transaction_error_text(json{{"Unknown", 1}}), "{\"Unknown\":1}");
    // Shapes the node never sends still give a text rather than a JSON library exception.
    EXPECT_EQ(transaction_error_text(json{{"InsufficientFundsForRent", {{"account_index", 2}}}}),
              "Transaction results in an account (2) with insufficient funds for rent");
    // A bare number in place of the object has no account_index to read, so the text names account
    // 0; the 2 is not taken for an index.
    EXPECT_EQ(transaction_error_text(json{{"InsufficientFundsForRent", 2}}),
              "Transaction results in an account (0) with insufficient funds for rent");
}

}  // namespace
}  // namespace pelmor::solana
