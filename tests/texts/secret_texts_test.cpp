// No secret comes back: a seed phrase, a 64-byte secret key (base58) and a database key are sent
// into every argument of every command of the command table, as whole values and inside the
// records the commands read, through build/pelmor-invoke; none of them may appear in any answer,
// event or line of standard error, except in the answer that shows a record the command stored
// with that text. Also sent: each of them as a command name and inside broken request lines.
//
// The secrets are this file's own; a finding is reported with the secret's characters starred
// out, so that the test output never holds them either.

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/dispatch.h"
#include "invoke_driver.h"
#include "platform/crypto/base58.h"
#include "platform/solana/keypair.h"
#include "testing/keys.h"

namespace pelmor::testing {
namespace {

using nlohmann::ordered_json;
using command::ArgSpec;
using command::ArgType;

// Unseals the test database. It is not among the texts of secrets(), so the search does not look
// for it.
constexpr const char* KEY = "5f4dcc3b5aa765d61d8327deb882cf995f4dcc3b5aa765d61d8327deb882cf99";
constexpr const char* PUBKEY = "So11111111111111111111111111111111111111112";
constexpr const char* OTHER_PUBKEY = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";
// Shorter runs are ignored: no single word of the seed phrase reaches 12 characters, so an
// ordinary word that happens to match one is not taken for a finding.
constexpr size_t WINDOW = 12;  // any run of this many characters of a secret counts as the secret

struct Secret {
    const char* kind;
    std::string text;
};

// The texts must be the same on every call: the requests are built from what one call returned,
// while expect_no_secret() searches for what a later call returns.
std::vector<Secret> secrets() {
    std::array<uint8_t, 64> keypair{};
    // The cast keeps the low byte: i = 6 gives 233, and i = 7 gives 270, which is stored as 14.
    for (size_t i = 0; i < keypair.size(); ++i)
        keypair[i] = static_cast<uint8_t>(i * 37 + 11);
    return {
        {"seed phrase", "void come effort suffer camp survey warrior heavy shoot primary clutch crush open amazing "
                        "screen patrol group space point ten exist slush involve unfold"},
        {"secret key", crypto::base58_encode(keypair)},
        // Quotes of all three kinds, so that no text can be cut at one of them.
        {"database key", "Zq8'vT2!mQ7$wL4@pR8&nZ3*bF6%hJ1^cY5(gD0)sA2+eU7=iO4`tM9\""},
    };
}

// Positions of `text` covered by a run of WINDOW characters of `secret`.
std::vector<bool> covered(const std::string& text, const std::string& secret) {
    std::vector<bool> marks(text.size(), false);
    // Slides a window over the secret; one of 20 characters gives 9 windows. A secret shorter than
    // 12 characters gives none and would never be found, so a text added to secrets() has to be at
    // least that long.
    for (size_t start = 0; start + WINDOW <= secret.size(); ++start) {
        const std::string_view window(secret.data() + start, WINDOW);
        // The search resumes one character after the start of a hit, so overlapping occurrences
        // are marked as well. A hit lies wholly inside the text, so the fill stays within the
        // marks.
        for (size_t at = text.find(window); at != std::string::npos; at = text.find(window, at + 1))
            std::fill(marks.begin() + static_cast<std::ptrdiff_t>(at),
                      marks.begin() + static_cast<std::ptrdiff_t>(at + WINDOW), true);
    }
    return marks;
}

// The text with every character of a found secret replaced by '*', or "" when none was found.
std::string starred_finding(const std::string& text, const std::string& secret) {
    // A match of 15 characters consists of four overlapping windows, and their marks together star
    // all 15. The text around a match stays readable, to show where the secret came out.
    const std::vector<bool> marks = covered(text, secret);
    if (std::find(marks.begin(), marks.end(), true) == marks.end())
        return "";
    std::string out = text;
    for (size_t i = 0; i < out.size(); ++i)
        if (marks[i])
            out[i] = '*';
    return out;
}

// Works on decoded strings and not on the dumped line, where the double quote in the database key
// would be escaped and break up a match. Keys are gathered too, since a secret can come back as a
// member name.
void collect_strings(const ordered_json& value, std::vector<std::string>& out) {
    if (value.is_string()) {
        out.push_back(value.get<std::string>());
    } else if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            out.push_back(key);
            collect_strings(member, out);
        }
    } else if (value.is_array()) {
        for (const auto& element : value)
            collect_strings(element, out);
    }
}

// Every leaf of `value` by its JSON pointer.
void collect_leaves(const ordered_json& value, const std::string& pointer, std::vector<std::string>& out) {
    // {"a": {"b": 1}, "c": [2, 3]} gives /a/b, /c/0 and /c/1. An empty object or array gives
    // nothing, and a bare scalar gives the pointer passed in, which is "" at the top. Keys are
    // joined as they are, so they must not hold '/' or '~', which a JSON pointer needs escaped.
    if (value.is_object()) {
        for (const auto& [key, member] : value.items())
            collect_leaves(member, pointer + "/" + key, out);
    } else if (value.is_array()) {
        for (size_t i = 0; i < value.size(); ++i)
            collect_leaves(value[i], pointer + "/" + std::to_string(i), out);
    } else {
        out.push_back(pointer);
    }
}

// One input line with what is needed to judge its answer. The description names the secret by its
// kind only, because it is printed with a finding.
struct Request {
    std::string description;  // command, argument and form of the secret
    std::string line;
    // This spares the ok answer alone; events, an err answer and standard error are searched as
    // usual.
    bool shows_stored_text = false;  // the answer is the record stored with the secret as its text
};

struct Ids {
    std::string box;
    std::string wallet;
    ordered_json plan;
};

// A test calls prepare() first, because expect_no_secret() starts from the database file it
// leaves. expect_no_secret() runs the requests and gathers what it finds in m_findings, and
// expect_no_findings() at the end turns that into the failure.
class SecretTexts : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart. A directory left by
        // an earlier process with the same id is removed first.
        m_dir = std::filesystem::temp_directory_path() / ("pelmor-secret-texts-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the first run. prepare() later copies the database from the path named here.
        std::ofstream(m_dir / "store.json") << ordered_json{{"db_path", database().string()}}.dump();
        // Every endpoint is a closed loopback port: nothing leaves the machine, requests fail at once.
        m_environment = "PELMOR_DATA_DIR='" + m_dir.string() +
                        "' PELMOR_RPC_DEVNET=http://127.0.0.1:9/devnet PELMOR_RPC_TESTNET=http://127.0.0.1:9/testnet "
                        "PELMOR_RPC_MAINNET=http://127.0.0.1:9/mainnet PELMOR_AGGREGATOR_ORIGIN=http://127.0.0.1:9 "
                        "PELMOR_UPDATE_ENDPOINT=http://127.0.0.1:9/update";
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::filesystem::path database() const { return m_dir / "pelmor.db"; }

    struct Run {
        InvokeRun invoke;
        std::string standard_error;
    };
    // The next call overwrites the stderr file, so it is read back at once. An unseal does not
    // carry over from one run to the next, which is why callers that need the open database send
    // it again.
    Run run(const std::vector<std::string>& lines) const {
        const auto error_file = m_dir / "stderr.txt";
        Run result;
        result.invoke = run_pelmor_invoke(lines, m_environment, "2> '" + error_file.string() + "'");
        std::ifstream in(error_file);
        result.standard_error.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return result;
    }

    static std::string call(std::string_view name, const ordered_json& arguments) {
        return ordered_json{{"cmd", std::string(name)}, {"args", arguments}}.dump();
    }

    // A database with a box and a derived wallet, and a plan for that wallet; kept as a file that
    // each command's run starts from.
    Ids prepare() {
        // Three runs are needed because the wallet request names the box id, and the plan request
        // the wallet id, known only from the answer of the run before. at("ok") throws when a
        // command failed, so a failed preparation ends the test here.
        auto first = run({call("db_init_with_encryption_key_cmd", {{"encryptionKey", KEY}, {"cluster", "devnet"}}),
                          call("unseal_database_with_encryption_key", {{"encryptionKey", KEY}}),
                          call("wallet_box_create", {{"title", "Sweep"}, {"description", ""}})});
        EXPECT_EQ(first.invoke.lines.size(), 3u);
        Ids ids;
        ids.box = first.invoke.lines.at(2).at("ok").at("id").get<std::string>();
        auto second = run({call("unseal_database_with_encryption_key", {{"encryptionKey", KEY}}),
                           call("wallet_create", {{"boxId", ids.box}, {"title", "W"}, {"description", ""}})});
        ids.wallet = second.invoke.lines.at(1).at("ok").at("id").get<std::string>();
        auto third = run({call("unseal_database_with_encryption_key", {{"encryptionKey", KEY}}),
                          call("pool_prepare", {{"input", prepare_input(ids.wallet)}})});
        ids.plan = third.invoke.lines.back().at("ok");  // after the progress events
        // Without an overwrite option copy_file fails when the target exists, so prepare() can run
        // once per test directory.
        std::filesystem::copy_file(database(), m_dir / "prepared.db");
        return ids;
    }

    static ordered_json prepare_input(const std::string& wallet) {
        auto token = [](const char* mint, int decimals, const char* symbol) {
            return ordered_json{{"mint", mint}, {"decimals", decimals}, {"program", "classic"}, {"symbol", symbol}};
        };
        // The figures agree with each other: 2.0 at 9 decimals is 2000000000 raw, 300.0 at 6
        // decimals is 300000000 raw, and 300 / 2 is the price of 150. Keep them in step when
        // changing one.
        return {{"walletId", wallet},
                {"provider", "raydium_cpmm"},
                {"pair", {{"a", token(PUBKEY, 9, "SOL")}, {"b", token(OTHER_PUBKEY, 6, "USDC")}}},
                {"amount_a", {{"ui", 2.0}, {"raw", 2000000000}}},
                {"amount_b", {{"ui", 300.0}, {"raw", 300000000}}},
                {"initial_price", 150.0},
                {"safety", {{"slippage_bps", 100}, {"allow_create_pool", true}, {"allow_wrap_sol", true}}},
                {"tuning", {{"compute_unit_limit", nullptr}, {"compute_unit_price_micro_lamports", 5000}}}};
    }

    // A value of an argument that lets the command get as far as it can.
    static ordered_json base_value(std::string_view command, const ArgSpec& spec, const Ids& ids) {
        const std::string_view key = spec.key;
        // Text is the only kind that goes on to the choice by key below, where a key that is not
        // listed ends up as "x".
        switch (spec.type) {
        case ArgType::U64:
        case ArgType::U8:
        case ArgType::F64:
            return 1;
        case ArgType::OptionalU32:
        case ArgType::OptionalU16:
        case ArgType::OptionalText:
        case ArgType::OptionalKeyScheme:
            return nullptr;
        case ArgType::AnyJson:
        case ArgType::Record:
            return record_template(command, ids);
        case ArgType::Text:
            break;
        }
        static const std::set<std::string_view> pubkeys = {"tokenAccount", "mint",      "recipientPubkey", "pubkey",
                                                            "walletPubkey", "inputMint", "outputMint",      "address",
                                                            "mintAddress",  "publicKey"};
        if (pubkeys.count(key) > 0)
            return key == "outputMint" ? OTHER_PUBKEY : PUBKEY;
        if (key == "encryptionKey" || key == "password")
            return KEY;
        if (key == "cluster")
            return "devnet";
        if (key == "url")
            return "http://127.0.0.1:9/devnet";
        if (key == "boxId")
            return ids.box;
        if (key == "walletId" || key == "senderWalletId")
            return ids.wallet;
        // The same key means a box in the wallet_box_ commands and a wallet in the others, so the
        // command's prefix decides.
        if (key == "id")
            return command.starts_with("wallet_box_") ? ids.box : ids.wallet;
        if (key == "base58Secret")
            return "4wBqpZM9xaSheZzJSMawUHDgZ7miWfSsxmfVF5jJpYP" "4wBqpZM9xaSheZzJSMawUHDgZ7miWfSsxmfVF5jJpYP";
        return "x";
    }

    // A signing key of the test's own, so that the mint commands get past reading it.
    static std::string signer_secret() {
        std::array<uint8_t, 32> seed{};
        seed.fill(7);
        return secret_base58(solana::Keypair::from_seed(seed));
    }

    // The starting records in which requests_of() replaces one leaf at a time. Members without a
    // value are written as null and not left out, because a missing member has no leaf and would
    // never receive a secret.
    static ordered_json record_template(std::string_view command, const Ids& ids) {
        if (command == "import_box_from_seed_cmd")
            return {{"title", "T"}, {"description", "D"}, {"seedPhrase", "x"}, {"passphrase", nullptr}};
        if (command == "create_account")
            return {{"walletId", ids.wallet}, {"mint", PUBKEY}, {"program", nullptr}};
        if (command == "account_transfer_tokens")
            return {{"sender_wallet_id", ids.wallet}, {"from_token_account", PUBKEY}, {"mint", PUBKEY},
                    {"symbol", "TOK"}, {"program", nullptr}, {"recipient_pubkey", OTHER_PUBKEY},
                    {"amount_ui", 1.0}, {"decimals", 6}};
        if (command == "pool_prepare")
            return prepare_input(ids.wallet);
        if (command == "pool_execute")
            return {{"walletId", ids.wallet}, {"plan", ids.plan}};
        if (command == "mint_create_onchain")
            return {{"base58_secret", signer_secret()}, {"decimals", 6}, {"initial_supply", 1},
                    {"program", nullptr}, {"recipient_owner", OTHER_PUBKEY}, {"freeze_authority", OTHER_PUBKEY}};
        if (command == "mint_mint_to_existing")
            return {{"base58_secret", signer_secret()}, {"mint", PUBKEY}, {"amount", 1}, {"program", nullptr},
                    {"recipient_owner", OTHER_PUBKEY}};
        if (command == "mint_set_mint_authority")
            return {{"base58_secret", signer_secret()}, {"mint", PUBKEY}, {"authority_type", "mint"},
                    {"new_authority", OTHER_PUBKEY}, {"program", nullptr}};
        if (command == "mint_import_json")
            return {{"version", 1},
                    {"cluster", "devnet"},
                    {"mints", {{{"symbol", "TOK"}, {"address", OTHER_PUBKEY}, {"decimals", 6}}}}};
        // A bare text and not an object, so no extra member and no leaves are tried, just the
        // three forms that replace the whole value.
        if (command == "config_set")
            return "value";
        return ordered_json::object();
    }

    // Arguments whose text the command stores and answers back as its record.
    static bool stores_text(std::string_view command, std::string_view key) {
        // The command is checked as well as the key, so the same key in another command is still
        // searched. An entry here exempts the ok answer, so add a command only if that answer
        // really is the stored record.
        const bool describes = key == "title" || key == "description";
        const bool names_mint = key == "symbol" || key == "address";
        return (describes && (command == "wallet_box_create" || command == "wallet_create" ||
                              command == "wallet_import_with_secret" || command == "wallet_create_watch_only")) ||
               (names_mint && command == "mint_create");
    }
    // Records whose members the command answers back: the pool plan writes out the caller's intent.
    static bool answers_record(std::string_view command) { return command == "pool_prepare"; }

    static std::vector<Request> requests_of(const command::CommandDef& command, const Ids& ids,
                                            const std::vector<Secret>& all) {
        ordered_json base = ordered_json::object();
        for (const ArgSpec& spec : command.args)
            base[std::string(spec.key)] = base_value(command.name, spec, ids);
        std::vector<Request> out;
        auto add = [&](const std::string& key, const std::string& form, ordered_json value, const Secret& secret,
                       bool shows) {
            ordered_json arguments = base;
            arguments[key] = std::move(value);
            out.push_back({std::string(command.name) + " " + key + " " + form + " (" + secret.kind + ")",
                           call(command.name, arguments), shows});
        };
        // A text argument gives one request per secret, three in all. A record with three leaves,
        // as for create_account, gives 4 + 3 = 7 per secret, so 21.
        for (const Secret& secret : all) {
            for (const ArgSpec& spec : command.args) {
                const std::string key(spec.key);
                add(key, "as the value", secret.text, secret, stores_text(command.name, key));
                if (spec.type != ArgType::Record && spec.type != ArgType::AnyJson)
                    continue;
                add(key, "in an array", ordered_json::array({secret.text}), secret, false);
                add(key, "as a key", ordered_json{{secret.text, secret.text}}, secret, false);
                const ordered_json record = base[key];
                if (record.is_object()) {
                    ordered_json with_key = record;
                    with_key[secret.text] = 1;
                    add(key, "as an extra member", with_key, secret, false);
                }
                std::vector<std::string> leaves;
                collect_leaves(record, "", leaves);
                for (const std::string& pointer : leaves) {
                    // An empty pointer means that the record is itself a scalar; replacing it
                    // would repeat the "as the value" request.
                    if (pointer.empty())
                        continue;
                    ordered_json changed = record;
                    // The leaf is replaced whatever its type was, so a number such as decimals is
                    // also sent as text.
                    changed[ordered_json::json_pointer(pointer)] = secret.text;
                    add(key, "at " + pointer, changed, secret, answers_record(command.name));
                }
            }
        }
        return out;
    }

    // Runs the requests after an unseal, in a process of their own on a fresh copy of the
    // prepared database, and reports every answer, event and standard-error line that holds a
    // secret.
    void expect_no_secret(const std::vector<Request>& requests, bool unseal_first = true) {
        // Overwrites what earlier requests left, so that their changes to the database do not
        // carry over. The requests inside one run do share it and see each other's effects.
        std::filesystem::copy_file(m_dir / "prepared.db", database(),
                                   std::filesystem::copy_options::overwrite_existing);
        std::vector<std::string> lines;
        if (unseal_first)
            lines.push_back(call("unseal_database_with_encryption_key", {{"encryptionKey", KEY}}));
        for (const Request& request : requests)
            lines.push_back(request.line);
        const Run result = run(lines);
        ASSERT_EQ(result.invoke.exit_code, 0);
        const std::vector<Secret> all = secrets();

        // Output lines: events, then the answer, for each request in turn; the unseal's come first.
        bool unsealed = !unseal_first;
        size_t index = 0;
        for (const ordered_json& line : result.invoke.lines) {
            const bool is_answer = line.contains("ok") || line.contains("err");
            // Lines up to and including the first answer belong to the unseal. Without an unseal
            // the flag starts out true, and the first line already counts for requests[0].
            if (!unsealed) {
                unsealed = is_answer;
                continue;
            }
            ASSERT_LT(index, requests.size()) << "more answers than requests";
            const Request& request = requests[index];
            if (!(is_answer && line.contains("ok") && request.shows_stored_text)) {
                std::vector<std::string> texts;
                collect_strings(line, texts);
                for (const std::string& text : texts) {
                    for (const Secret& secret : all) {
                        const std::string finding = starred_finding(text, secret.text);
                        if (!finding.empty())
                            m_findings.push_back(std::string(secret.kind) + " in the " +
                                                 (is_answer ? "answer" : "event") + " of " + request.description +
                                                 ": " + finding);
                    }
                }
            }
            // Events come before their answer, so the index moves on only after an answer: event,
            // event, answer all count for the same request.
            if (is_answer)
                ++index;
        }
        EXPECT_EQ(index, requests.size()) << "every request is answered";
        // Standard error is not divided by request, so a finding there names the kind of secret
        // but not the command. What the unseal wrote is searched too.
        std::istringstream errors(result.standard_error);
        for (std::string line; std::getline(errors, line);) {
            for (const Secret& secret : all) {
                const std::string finding = starred_finding(line, secret.text);
                if (!finding.empty())
                    m_findings.push_back(std::string(secret.kind) + " on standard error: " + finding);
            }
        }
    }

    // Findings are gathered over all runs and reported in one failure, so the first one does not
    // hide the others.
    void expect_no_findings() const {
        std::string report;
        for (const std::string& finding : m_findings)
            report += finding + "\n";
        EXPECT_TRUE(m_findings.empty()) << m_findings.size() << " findings:\n" << report;
    }

    std::vector<std::string> m_findings;

    std::filesystem::path m_dir;
    std::string m_environment;
};

TEST_F(SecretTexts, NoCommandShowsASecretItWasGiven) {
    const Ids ids = prepare();
    ASSERT_FALSE(ids.wallet.empty());
    ASSERT_TRUE(ids.plan.is_object());
    const std::vector<Secret> all = secrets();
    size_t sent = 0;
    // A process and a fresh database for each command keep its effects, such as an ended session,
    // away from the next command's requests.
    for (const command::CommandDef& command : app::command_table()) {
        SCOPED_TRACE(command.name);
        const std::vector<Request> requests = requests_of(command, ids, all);
        sent += requests.size();
        if (!requests.empty())
            expect_no_secret(requests);
    }
    // Without this floor an empty command table would let the test pass with nothing sent.
    EXPECT_GT(sent, 300u);
    expect_no_findings();
}

TEST_F(SecretTexts, NoSecretComesBackAsACommandNameOrFromABrokenRequestLine) {
    (void)prepare();
    std::vector<Request> requests;
    for (const Secret& secret : secrets()) {
        // dump() escapes the double quote in the database key, so the lines built from this text
        // break where they are meant to and not at a quote inside the secret.
        const std::string quoted = ordered_json(secret.text).dump();
        const std::string open = quoted.substr(0, quoted.size() - 1);  // without its closing quote
        // Eight forms of three secrets make 24 lines. None holds a line break, since each must
        // count as one request and get one answer, or the count in expect_no_secret() fails. JSON
        // does not allow a raw control character inside a string, so that form cannot be parsed
        // although it is closed properly.
        const std::vector<std::pair<std::string, std::string>> lines = {
            {"as the name", call(secret.text, ordered_json::object())},
            {"as a plugin name", call("plugin:store|" + secret.text, ordered_json::object())},
            {"in an unterminated name", "{\"cmd\": " + open},
            {"in an unterminated argument", "{\"cmd\": \"logout\", \"args\": {\"x\": " + open},
            {"before a missing brace", "{\"cmd\": \"logout\", \"args\": {\"x\": " + quoted},
            {"as a bare line", secret.text},
            {"with a control character", "{\"cmd\": \"x\x01" + secret.text + "\"}"},
            {"in an array line", "[" + quoted + "]"},
        };
        for (const auto& [form, line] : lines)
            requests.push_back({std::string(form) + " (" + secret.kind + ")", line, false});
    }
    // No unseal is sent, so these lines are the first the process reads. prepare() is still needed
    // above, for the database file that is copied.
    expect_no_secret(requests, /*unseal_first=*/false);
    expect_no_findings();
}

}  // namespace
}  // namespace pelmor::testing
