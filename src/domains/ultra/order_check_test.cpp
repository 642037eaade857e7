#include "domains/ultra/order_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/solana/instruction.h"

namespace pelmor::ultra {
namespace {

using solana::AccountInfo;
using solana::Pubkey;

Pubkey key_of(uint8_t fill) {
    Pubkey key;
    key.bytes.fill(fill);
    return key;
}

const Pubkey WALLET = key_of(1);
const Pubkey OTHER = key_of(2);
const Pubkey MINT = key_of(3);
const Pubkey SECOND_MINT = key_of(4);
constexpr uint64_t RENT = 2'039'280;

void put_u32(std::vector<uint8_t>& data, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        data[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
void put_u64(std::vector<uint8_t>& data, size_t at, uint64_t value) {
    for (int i = 0; i < 8; ++i)
        data[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
void put_key(std::vector<uint8_t>& data, size_t at, const Pubkey& key) {
    std::ranges::copy(key.bytes, data.begin() + static_cast<ptrdiff_t>(at));
}

AccountInfo system_account(uint64_t lamports) { return {lamports, solana::system_program_id(), {}, false, 0}; }

// A mint of the token program with `authority` as mint and freeze authority.
AccountInfo mint_account(const Pubkey& authority, uint64_t supply) {
    std::vector<uint8_t> data(82, 0);
    put_u32(data, 0, 1);
    put_key(data, 4, authority);
    put_u64(data, 36, supply);
    data[44] = 6;
    data[45] = 1;
    put_u32(data, 46, 1);
    put_key(data, 50, authority);
    return {1'461'600, solana::spl_token_program_id(), std::move(data), false, 0};
}

// A stake account whose staker and withdrawer are `authority`.
AccountInfo stake_account(const Pubkey& authority, uint64_t lamports) {
    std::vector<uint8_t> data(200, 0);
    put_u32(data, 0, 1);
    put_u64(data, 4, 2'282'880);
    put_key(data, 12, authority);
    put_key(data, 44, authority);
    return {lamports, Pubkey::parse("Stake11111111111111111111111111111111111111").value(), std::move(data), false, 0};
}

// A nonce account of the System program that `authority` may advance and withdraw from.
AccountInfo nonce_account(const Pubkey& authority, uint64_t lamports) {
    std::vector<uint8_t> data(80, 0);
    put_u32(data, 0, 1);
    put_u32(data, 4, 1);
    put_key(data, 8, authority);
    return {lamports, solana::system_program_id(), std::move(data), false, 0};
}

struct TokenFields {
    Pubkey mint = MINT;
    Pubkey owner = WALLET;
    uint64_t amount = 0;
    uint64_t lamports = RENT;
    std::optional<Pubkey> delegate = std::nullopt;
    uint64_t delegated_amount = 0;
    std::optional<Pubkey> close_authority = std::nullopt;
    bool frozen = false;
};

// A token account in the token programs' layout (wrapped SOL when its mint is the native mint).
AccountInfo token_account(const TokenFields& fields) {
    std::vector<uint8_t> data(165, 0);
    put_key(data, 0, fields.mint);
    put_key(data, 32, fields.owner);
    put_u64(data, 64, fields.amount);
    if (fields.delegate) {
        put_u32(data, 72, 1);
        put_key(data, 76, *fields.delegate);
    }
    data[108] = fields.frozen ? 2 : 1;
    if (fields.mint == solana::native_mint_id()) {
        put_u32(data, 109, 1);
        put_u64(data, 113, RENT);
    }
    put_u64(data, 121, fields.delegated_amount);
    if (fields.close_authority) {
        put_u32(data, 129, 1);
        put_key(data, 133, *fields.close_authority);
    }
    return {fields.lamports, solana::spl_token_program_id(), std::move(data), false, 0};
}

// An account's state before and after, as the node shows it.
struct Change {
    Pubkey address;
    std::optional<AccountInfo> before;
    std::optional<AccountInfo> after;
};
using Changes = std::vector<Change>;

Status<Error> judge(const OrderInput& input, uint64_t fee, const Changes& changes) {
    std::vector<AccountChange> states;
    for (const auto& change : changes) {
        const auto state = [](const std::optional<AccountInfo>& account) {
            return account ? std::optional(account_state(*account, WALLET)) : std::nullopt;
        };
        states.push_back({change.address, state(change.before), state(change.after)});
    }
    const RentBySize rent = {{165, RENT}};
    EXPECT_TRUE(std::ranges::includes(std::set<uint64_t>{165}, rent_sizes_needed(WALLET, states)));
    return judge_changes(WALLET, input, fee, states, rent);
}

TEST(OrderCheck, JudgesTheWalletsLossesAgainstTheOrder) {
    const Pubkey sol = solana::native_mint_id();
    const Pubkey account = key_of(10);
    const Pubkey wrapped = key_of(11);
    struct Case {
        const char* name;
        OrderInput input;
        uint64_t fee;
        Changes changes;
        std::string expected;  // empty: accepted
    };
    const Case cases[] = {
        {"spends its input and the fee", {sol, 100'000'000}, 5'000,
         {{WALLET, system_account(5'000'000'000), system_account(4'899'995'000)}}, ""},
        {"drains the wallet's SOL", {sol, 10'000'000}, 5'000,
         {{WALLET, system_account(5'000'000'000), system_account(9'995'000)}},
         "the wallet would lose 4990005000 lamports where the order allows 10005000"},
        {"pays a fee it does not owe", {sol, 10'000'000}, 0,
         {{WALLET, system_account(5'000'000'000), system_account(4'989'995'000)}},
         "the wallet would lose 10005000 lamports where the order allows 10000000"},
        {"creates its own token account and receives the output",
         {sol, 100'000'000},
         5'000,
         {{WALLET, system_account(5'000'000'000), system_account(5'000'000'000 - 100'000'000 - RENT - 5'000)},
          {account, std::nullopt, token_account({.amount = 500})}},
         ""},
        {"wraps its input and closes the wrapped account back to itself",
         {sol, 100'000'000},
         0,
         {{WALLET, system_account(1'000'000'000), system_account(1'000'000'000 + RENT)},
          {wrapped, token_account({.mint = sol, .amount = 100'000'000, .lamports = RENT + 100'000'000}), std::nullopt}},
         ""},
        {"closes the wallet's wrapped SOL to another key",
         {sol, 100'000'000},
         0,
         {{WALLET, system_account(1'000'000'000), system_account(1'000'000'000)},
          {wrapped, token_account({.mint = sol, .amount = 900'000'000, .lamports = RENT + 900'000'000}), std::nullopt}},
         "the wallet would lose 902039280 lamports where the order allows 100000000"},
        {"spends another mint", {sol, 100'000'000}, 0,
         {{WALLET, system_account(1'000), system_account(1'000)},
          {account, token_account({.mint = SECOND_MINT, .amount = 1'000}), token_account({.mint = SECOND_MINT})}},
         "the wallet would lose 1000 of the mint " + SECOND_MINT.to_base58() + " where the order allows 0"},
        {"spends more of its input mint than the order", {MINT, 100}, 0,
         {{WALLET, system_account(1'000), system_account(1'000)},
          {account, token_account({.amount = 1'000}), token_account({.amount = 0})}},
         "the wallet would lose 1000 of the mint " + MINT.to_base58() + " where the order allows 100"},
        {"spends its input mint as ordered", {MINT, 1'000}, 0,
         {{WALLET, system_account(1'000), system_account(1'000)},
          {account, token_account({.amount = 1'000}), token_account({.amount = 0})}},
         ""},
        {"hands the wallet's token account to another owner", {sol, RENT}, 0,
         {{WALLET, system_account(1'000), system_account(1'000)},
          {account, token_account({.mint = SECOND_MINT, .amount = 7}),
           token_account({.mint = SECOND_MINT, .owner = OTHER, .amount = 7})}},
         "the wallet would lose 7 of the mint " + SECOND_MINT.to_base58() + " where the order allows 0"},
        {"lets another key spend from the wallet's account", {MINT, 0}, 0,
         {{WALLET, system_account(1'000), system_account(1'000)},
          {account, token_account({.amount = 5}), token_account({.amount = 5, .delegate = OTHER, .delegated_amount = 5})}},
         "it lets " + OTHER.to_base58() + " spend from the wallet's token account " + account.to_base58()},
        {"lets another key close the wallet's account", {MINT, 0}, 0,
         {{WALLET, system_account(1'000), system_account(1'000)},
          {account, token_account({.amount = 5}), token_account({.amount = 5, .close_authority = OTHER})}},
         "it lets " + OTHER.to_base58() + " close the wallet's token account " + account.to_base58()},
        {"keeps a delegate the account had", {MINT, 0}, 0,
         {{WALLET, system_account(1'000), system_account(1'000)},
          {account, token_account({.amount = 5, .delegate = OTHER, .delegated_amount = 5}),
           token_account({.amount = 5, .delegate = OTHER, .delegated_amount = 5})}},
         ""},
        {"gives the wallet's account to a program", {sol, 0}, 0,
         {{WALLET, system_account(1'000), AccountInfo{1'000, OTHER, {}, false, 0}}},
         "it hands the wallet's account to the program " + OTHER.to_base58()},
        {"closes the wallet's account", {sol, 0}, 5'000,
         {{WALLET, system_account(1'000'000), std::nullopt}},
         "the wallet would lose 1000000 lamports where the order allows 5000"},
        {"leaves the wallet's account out", {sol, 0}, 0, {{account, std::nullopt, std::nullopt}},
         "the wallet's account was not simulated"},
        {"allocates data in the wallet's account", {sol, 0}, 0,
         {{WALLET, system_account(1'000), AccountInfo{1'000, solana::system_program_id(), std::vector<uint8_t>(8), false, 0}}},
         "it changes the data of the wallet's account"},
        // Lamports the wallet cannot take back are lost: a frozen account can be neither emptied
        // nor closed, and any other token account gives back no more than its rent once emptied.
        {"moves SOL into a frozen token account of the wallet", {sol, 10'000'000}, 0,
         {{WALLET, system_account(5'000'000'000), system_account(100'000'000 - RENT)},
          {account, std::nullopt, token_account({.mint = SECOND_MINT, .amount = 1, .lamports = 4'900'000'000 + RENT, .frozen = true})}},
         "the wallet would lose 4902039280 lamports where the order allows 10000000"},
        {"moves SOL into a token account of the wallet beyond its rent", {sol, 10'000'000}, 0,
         {{WALLET, system_account(5'000'000'000), system_account(100'000'000 - RENT)},
          {account, std::nullopt, token_account({.mint = SECOND_MINT, .amount = 1, .lamports = 4'900'000'000 + RENT})}},
         "the wallet would lose 4900000000 lamports where the order allows 10000000"},
        {"freezes the wallet's tokens of its input mint", {MINT, 10}, 0,
         {{WALLET, system_account(1'000), system_account(1'000)},
          {account, token_account({.amount = 500}), token_account({.amount = 500, .frozen = true})}},
         "the wallet would lose " + std::to_string(RENT) + " lamports where the order allows 0"},
        {"keeps a frozen account as it was", {MINT, 0}, 0,
         {{WALLET, system_account(1'000), system_account(1'000)},
          {account, token_account({.amount = 500, .frozen = true}), token_account({.amount = 500, .frozen = true})}},
         ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto judged = judge(row.input, row.fee, row.changes);
        EXPECT_EQ(judged ? std::string() : judged.error().message, row.expected);
    }
}

TEST(OrderCheck, RefusesAChangeToAnAccountThatNamesTheWalletsKey) {
    const Pubkey sol = solana::native_mint_id();
    const Pubkey mint = key_of(12);
    const Pubkey nonce = key_of(13);
    const Pubkey lent = key_of(14);
    const std::string named = ", whose data names the wallet's key";
    AccountInfo handed_over = mint_account(WALLET, 100);
    put_key(handed_over.data, 4, OTHER);
    const std::pair<const char*, std::pair<Changes, std::string>> cases[] = {
        {"hands the wallet's mint authority to another key",
         {{{WALLET, system_account(1'000), system_account(1'000)}, {mint, mint_account(WALLET, 100), handed_over}},
          "it changes the account " + mint.to_base58() + named}},
        {"mints with the wallet's mint authority",
         {{{WALLET, system_account(1'000), system_account(1'000)},
           {mint, mint_account(WALLET, 100), mint_account(WALLET, 1'000'000'100)}},
          "it changes the account " + mint.to_base58() + named}},
        {"withdraws from a nonce account that the wallet authorises",
         {{{WALLET, system_account(1'000), system_account(1'000)},
           {nonce, nonce_account(WALLET, 3'000'000'000), nonce_account(WALLET, 1'000'000'000)}},
          "it changes the account " + nonce.to_base58() + named}},
        {"closes a nonce account that the wallet authorises",
         {{{WALLET, system_account(1'000), system_account(1'000)}, {nonce, nonce_account(WALLET, 3'000'000'000), std::nullopt}},
          "it changes the account " + nonce.to_base58() + named}},
        {"withdraws from a stake account that the wallet authorises",
         {{{WALLET, system_account(1'000), system_account(1'000)},
           {nonce, stake_account(WALLET, 3'000'000'000), stake_account(WALLET, 1'000'000'000)}},
          "it changes the account " + nonce.to_base58() + named}},
        {"spends from another's token account the wallet may spend from",
         {{{WALLET, system_account(1'000), system_account(1'000)},
           {lent, token_account({.owner = OTHER, .amount = 5, .delegate = WALLET, .delegated_amount = 5}),
            token_account({.owner = OTHER, .amount = 0, .delegate = WALLET, .delegated_amount = 0})}},
          "it changes the account " + lent.to_base58() + named}},
        {"writes an account that names the wallet without changing it",
         {{{WALLET, system_account(1'000), system_account(1'000)}, {mint, mint_account(WALLET, 100), mint_account(WALLET, 100)}},
          ""}},
        {"changes the wallet's own token account", 
         {{{WALLET, system_account(1'000), system_account(1'000)}, {lent, token_account({.amount = 0}), token_account({.amount = 5})}},
          ""}},
    };
    for (const auto& [name, row] : cases) {
        SCOPED_TRACE(name);
        const auto judged = judge({sol, 0}, 0, row.first);
        EXPECT_EQ(judged ? std::string() : judged.error().message, row.second);
    }
}

TEST(OrderCheck, ReadsTokenAccountsOfBothProgramsOnly) {
    const AccountInfo classic = token_account({.amount = 42});
    AccountInfo extended = classic;
    extended.owner = solana::token_2022_program_id();
    extended.data.resize(175, 0);
    extended.data[165] = 2;  // an account, with an extension after it
    AccountInfo mint_type = extended;
    mint_type.data[165] = 1;
    AccountInfo longer_classic = classic;
    longer_classic.data.resize(175, 0);
    AccountInfo multisig = extended;
    multisig.data.resize(355, 0);
    AccountInfo uninitialised = classic;
    uninitialised.data[108] = 0;
    AccountInfo bad_option = classic;
    bad_option.data[72] = 2;
    AccountInfo short_data = classic;
    short_data.data.resize(164);
    AccountInfo other_program = classic;
    other_program.owner = OTHER;
    const std::pair<const char*, std::pair<AccountInfo, bool>> cases[] = {
        {"classic", {classic, true}},
        {"Token-2022 with extensions", {extended, true}},
        {"Token-2022 mint type", {mint_type, false}},
        {"classic longer than an account", {longer_classic, false}},
        {"multisig", {multisig, false}},
        {"uninitialised", {uninitialised, false}},
        {"option tag out of range", {bad_option, false}},
        {"short", {short_data, false}},
        {"another program's", {other_program, false}},
    };
    for (const auto& [name, row] : cases) {
        SCOPED_TRACE(name);
        const auto token = read_token_account(row.first);
        ASSERT_EQ(token.has_value(), row.second);
        if (token) {
            EXPECT_EQ(token->mint, MINT);
            EXPECT_EQ(token->owner, WALLET);
            EXPECT_EQ(token->amount, 42u);
        }
    }
}

solana::CompiledInstruction budget(uint8_t program, std::vector<uint8_t> data) { return {program, {}, std::move(data)}; }

TEST(OrderCheck, BoundsTheNetworkFeeFromTheMessage) {
    const Pubkey compute_budget = Pubkey::parse("ComputeBudget111111111111111111111111111111").value();
    const Pubkey ed25519 = Pubkey::parse("Ed25519SigVerify111111111111111111111111111").value();
    solana::VersionedMessage message;
    message.header = {2, 0, 2};
    message.static_account_keys = {WALLET, OTHER, compute_budget, ed25519};
    const std::vector<uint8_t> limit_200k = {2, 0x40, 0x0d, 0x03, 0x00};             // 200,000 units
    const std::vector<uint8_t> price_1001 = {3, 0xe9, 0x03, 0, 0, 0, 0, 0, 0};        // 1,001 micro-lamports
    const std::vector<uint8_t> price_max = {3, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    const std::vector<uint8_t> limit_max = {2, 0xff, 0xff, 0xff, 0xff};
    const std::vector<uint8_t> price_million = {3, 0x40, 0x42, 0x0f, 0, 0, 0, 0, 0};  // one lamport a unit
    const solana::CompiledInstruction system_call{4, {0}, {2, 0, 0, 0}};
    const solana::CompiledInstruction program_call{5, {0}, {}};
    struct Case {
        const char* name;
        std::vector<solana::CompiledInstruction> instructions;
        uint64_t signatures;
        uint64_t priority;
    };
    const Case cases[] = {
        {"signatures only", {}, 10'000, 0},
        {"price over the limit, rounded up", {budget(2, limit_200k), budget(2, price_1001)}, 10'000, 201},
        {"a limit beyond the largest", {budget(2, limit_max), budget(2, price_1001)}, 10'000, 1'402},
        {"signatures a precompile checks", {budget(3, {2, 0})}, 20'000, 0},
        {"the largest price", {budget(2, price_max), budget(2, limit_max)}, 10'000, 18'446'744'073'709'551'615ull},
        // Without a limit the runtime takes 3,000 units for each instruction of a built-in
        // program and 200,000 for any other, not the largest limit.
        {"price without a limit, built-ins only", {budget(2, price_million), system_call}, 10'000, 6'000},
        {"price without a limit, with a program", {budget(2, price_million), system_call, program_call}, 10'000, 206'000},
        {"price without a limit, rounded up", {budget(2, price_1001)}, 10'000, 4},
        {"a default limit beyond the largest", {budget(2, price_million), program_call, program_call, program_call,
                                                program_call, program_call, program_call, program_call, program_call},
         10'000, 1'400'000},
    };
    message.static_account_keys.push_back(solana::system_program_id());
    message.static_account_keys.push_back(key_of(40));
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        message.instructions = row.instructions;
        const NetworkFee fee = network_fee(message);
        EXPECT_EQ(fee.signatures, row.signatures);
        EXPECT_EQ(fee.priority, row.priority);
    }

    // A ceiling that no honest order reaches holds the priority fee the wallet pays.
    EXPECT_TRUE(check_priority_fee({5'000, 10'000'000}, 10'000'000));
    const auto above = check_priority_fee({5'000, 10'000'001}, 10'000'000);
    ASSERT_FALSE(above);
    EXPECT_EQ(above.error().message, "its priority fee of 10000001 lamports is above the ceiling of 10000000 lamports "
                                     "(PELMOR_MAX_PRIORITY_FEE_LAMPORTS)");
}

TEST(OrderCheck, RefusesATransactionThatOutlivesItsBlockhash) {
    solana::VersionedMessage message;
    message.header = {1, 0, 1};
    message.static_account_keys = {WALLET, key_of(41), solana::system_program_id()};
    const solana::CompiledInstruction advance{2, {1, 0}, {4, 0, 0, 0}};
    const solana::CompiledInstruction transfer{2, {0, 1}, {2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}};
    const solana::CompiledInstruction other_program{1, {0}, {4, 0, 0, 0}};
    const std::string durable = "it uses a durable nonce, so it would stay valid after its blockhash expires";
    const std::pair<std::vector<solana::CompiledInstruction>, std::string> cases[] = {
        {{advance, transfer}, durable},
        {{{2, {1, 0}, {4, 0, 0, 0, 9}}, transfer}, durable},
        {{transfer, advance}, ""},
        {{other_program, transfer}, ""},
        {{}, ""},
    };
    for (const auto& [instructions, expected] : cases) {
        SCOPED_TRACE(instructions.size());
        message.instructions = instructions;
        const auto checked = check_expires_with_blockhash(message);
        EXPECT_EQ(checked ? std::string() : checked.error().message, expected);
    }
}

TEST(OrderCheck, LoadsTheAddressesOfALookupTableAndComparesEveryWritableAccount) {
    std::vector<uint8_t> data(56 + 3 * 32, 0);
    put_u32(data, 0, 1);
    put_key(data, 56, key_of(20));
    put_key(data, 88, key_of(21));
    put_key(data, 120, key_of(22));
    const AccountInfo table{1, address_lookup_table_program_id(), data, false, 0};
    const Pubkey table_key = key_of(30);
    const solana::AddressTableLookup lookup{table_key, {2, 0}, {1}};

    const auto loaded = loaded_addresses(lookup, table);
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(loaded->writable, (std::vector<Pubkey>{key_of(22), key_of(20)}));
    EXPECT_EQ(loaded->readonly, (std::vector<Pubkey>{key_of(21)}));

    AccountInfo foreign = table;
    foreign.owner = OTHER;
    AccountInfo ragged = table;
    ragged.data.push_back(0);
    const std::string name = table_key.to_base58();
    const std::pair<std::optional<AccountInfo>, std::string> failures[] = {
        {std::nullopt, "its address lookup table " + name + " does not exist"},
        {foreign, "its address lookup table " + name + " is not a table"},
        {ragged, "its address lookup table " + name + " is not a table"},
    };
    for (const auto& [account, expected] : failures) {
        SCOPED_TRACE(expected);
        const auto failed = loaded_addresses(lookup, account);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().message, expected);
    }
    const auto beyond = loaded_addresses({table_key, {3}, {}}, table);
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.error().message, "its address lookup table " + name + " holds no address 3");

    // A fee payer, the wallet as read-only signer, a writable and a read-only account.
    solana::VersionedMessage message;
    message.header = {2, 1, 1};
    message.static_account_keys = {OTHER, WALLET, key_of(23), solana::system_program_id()};
    const std::vector<Pubkey> from_tables = {key_of(22), OTHER};
    EXPECT_EQ(accounts_to_compare(message, from_tables, WALLET),
              (std::vector<Pubkey>{WALLET, OTHER, key_of(23), key_of(22)}));
}

TEST(OrderCheck, TakesTheInputAskedForWhereTheOrderNamesIt) {
    const std::string wallet = WALLET.to_base58();
    const std::string mint = MINT.to_base58();
    const OrderInput order{MINT, 10'000'000};
    struct Case {
        AskedOrder asked;
        std::string expected;
    };
    const Case cases[] = {
        {{wallet, mint, 10'000'000}, ""},
        {{wallet, mint, 4'990'000'000}, "its inAmount 10000000 is not the amount asked for, 4990000000"},
        {{wallet, SECOND_MINT.to_base58(), 10'000'000},
         "its inputMint " + mint + " is not the mint asked for, " + SECOND_MINT.to_base58()},
        {{OTHER.to_base58(), mint, 10'000'000},
         "it was asked for the wallet \"" + OTHER.to_base58() + "\", not for " + wallet},
        {{wallet, "USDC", 10'000'000}, "the inputMint asked for, \"USDC\", is not a public key"},
        {{std::string(90, 'x'), mint, 10'000'000}, "it was asked for the wallet (90 characters), not for " + wallet},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.expected);
        const auto input = asked_input(order, row.asked, WALLET);
        EXPECT_EQ(input ? std::string() : input.error().message, row.expected);
        if (input) {
            EXPECT_EQ(input->mint, MINT);
            EXPECT_EQ(input->amount, 10'000'000u);
        }
    }
}

TEST(OrderCheck, KeepsOfAnAccountWhatTheCheckNeeds) {
    AccountInfo order_book{1'000, OTHER, std::vector<uint8_t>(5 * 1024 * 1024, 7), false, 0};
    const AccountState plain = account_state(order_book, WALLET);
    EXPECT_EQ(plain.data_size, 5u * 1024 * 1024);
    EXPECT_FALSE(plain.names_wallet);
    EXPECT_FALSE(plain.token);
    // The wallet's key anywhere in the data, aligned or not.
    put_key(order_book.data, 3 * 1024 * 1024 + 5, WALLET);
    const AccountState naming = account_state(order_book, WALLET);
    EXPECT_TRUE(naming.names_wallet);
    EXPECT_FALSE(naming.same_as(plain));
    EXPECT_TRUE(naming.same_as(account_state(order_book, OTHER)));
    EXPECT_FALSE(account_state(order_book, OTHER).names_wallet);
    EXPECT_TRUE(account_state(token_account({}), WALLET).token.has_value());
}

TEST(OrderCheck, ReadsTheOrdersInput) {
    const std::string mint = MINT.to_base58();
    const std::pair<std::pair<std::optional<std::string>, std::optional<std::string>>, std::string> cases[] = {
        {{mint, "18446744073709551615"}, ""},
        {{std::nullopt, "5"}, "the order names no inputMint and inAmount"},
        {{mint, std::nullopt}, "the order names no inputMint and inAmount"},
        {{"So1", "5"}, "the order's inputMint is not a public key"},
        {{mint, "18446744073709551616"}, "the order's inAmount is not an amount"},
        {{mint, "-5"}, "the order's inAmount is not an amount"},
        {{mint, "+5"}, "the order's inAmount is not an amount"},
        {{mint, "1e3"}, "the order's inAmount is not an amount"},
        {{mint, ""}, "the order's inAmount is not an amount"},
    };
    for (const auto& [fields, expected] : cases) {
        SCOPED_TRACE(expected);
        UltraOrderFull order;
        order.inputMint = fields.first;
        order.inAmount = fields.second;
        const auto input = order_input(order);
        EXPECT_EQ(input ? std::string() : input.error().message, expected);
        if (input) {
            EXPECT_EQ(input->mint, MINT);
            EXPECT_EQ(input->amount, 18'446'744'073'709'551'615ull);
        }
    }
}

}  // namespace
}  // namespace pelmor::ultra
