/*
 * Tests the order check on hand-built values, with no node involved. Small writers lay out account
 * data byte by byte as the Solana programs store it; judge() turns each before and after pair into
 * AccountStates, in the way the check keeps them, and passes them with the controlled multisigs to
 * judge_changes. Most tests are tables whose rows hold an input and the full text of the expected
 * refusal, an empty text meaning that the order is accepted. Where a row breaks more than one
 * rule, its text also fixes which rule speaks first. The keys are one byte repeated, so two
 * accounts of a row differ only if their fill bytes do.
 */
#include "domains/ultra/order_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/solana/instruction.h"

namespace pelmor::ultra {
namespace {

using solana::AccountInfo;
using solana::Pubkey;

// All 32 bytes take the same value, so equal fills are the same account and different fills are
// different ones. A fill means nothing beyond its own test: 12, for example, is a multisig's token
// account in one test and a mint in another.
Pubkey key_of(uint8_t fill) {
    Pubkey key;
    key.bytes.fill(fill);
    return key;
}

// Fills 1 to 6 belong to the shared constants, the last two declared further down, and the
// accounts of single tests start at 10 to stay clear of them. OTHER stands for whoever is not the
// wallet: the aggregator, a new owner, a foreign program or a fellow signer.
const Pubkey WALLET = key_of(1);
const Pubkey OTHER = key_of(2);
const Pubkey MINT = key_of(3);
const Pubkey SECOND_MINT = key_of(4);
// What a rent-exempt account of 165 bytes holds: (128 + 165) bytes at 6,960 lamports each is
// 2,039,280. token_account gives it to each account by default and classic_standard names it as
// the standard rent, so a row in which the wallet makes one account for itself balances to the
// lamport.
constexpr uint64_t RENT = 2'039'280;

// Least significant byte first, as Solana programs store integers: 1 becomes 01 00 00 00. The four
// bytes must already exist, since the write overwrites and does not grow the data. Besides numbers
// it writes the tag of an optional field, 1 for present, where the zeroed buffer already means
// absent.
void put_u32(std::vector<uint8_t>& data, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        data[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
// Same order and same precondition for eight bytes: an amount of 1,000 becomes e8 03 followed by
// six zero bytes.
void put_u64(std::vector<uint8_t>& data, size_t at, uint64_t value) {
    for (int i = 0; i < 8; ++i)
        data[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
// Overwrites 32 existing bytes from `at`, which need not be aligned. Tests also use it on finished
// accounts, to swap one authority for another or to plant a key in the middle of unrelated data.
void put_key(std::vector<uint8_t>& data, size_t at, const Pubkey& key) {
    std::ranges::copy(key.bytes, data.begin() + static_cast<ptrdiff_t>(at));
}

// No data and the System program as owner is the form the wallet's own account must keep. A row
// that changes either builds its AccountInfo by hand instead.
AccountInfo system_account(uint64_t lamports) { return {lamports, solana::system_program_id(), {}, false, 0}; }

// A mint of the token program with `authority` as mint and freeze authority.
AccountInfo mint_account(const Pubkey& authority, uint64_t supply) {
    // A mint's base layout of 82 bytes: mint authority tag at 0 and key at 4, supply at 36,
    // decimals at 44, initialised flag at 45, freeze authority tag at 46 and key at 50. The
    // authority therefore stands in the data twice, and replacing the key at 4 alone still leaves
    // a mint that names it at 50.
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
    // Tag 1 is an initialised stake account that has delegated nothing. The rent reserve follows
    // at 4, (128 + 200) × 6,960 = 2,282,880, then the staker at 12 and the withdrawer at 44. The
    // rest stays zero, because the check only looks for a controlled key in the bytes and does not
    // need a complete stake state.
    std::vector<uint8_t> data(200, 0);
    put_u32(data, 0, 1);
    put_u64(data, 4, 2'282'880);
    put_key(data, 12, authority);
    put_key(data, 44, authority);
    return {lamports, Pubkey::parse("Stake11111111111111111111111111111111111111").value(), std::move(data), false, 0};
}

// A nonce account of the System program that `authority` may advance and withdraw from.
AccountInfo nonce_account(const Pubkey& authority, uint64_t lamports) {
    // Version 1 and state 1 at offset 4 mark an initialised nonce, and the authority follows at 8.
    // The owner is the System program, as for a plain wallet, so the authority in its data is what
    // ties this account to the wallet.
    std::vector<uint8_t> data(80, 0);
    put_u32(data, 0, 1);
    put_u32(data, 4, 1);
    put_key(data, 8, authority);
    return {lamports, solana::system_program_id(), std::move(data), false, 0};
}

// Designated initialisers must name fields in the order of declaration, so moving a field here
// breaks the rows that use it. Left alone, the fields describe an empty, unfrozen account of MINT
// that the wallet owns and that holds the standard rent. `amount` and `lamports` are independent:
// a row with wrapped SOL has to raise both itself, for example 100,000,000 and RENT + 100,000,000.
struct TokenFields {
    Pubkey mint = MINT;
    Pubkey owner = WALLET;
    uint64_t amount = 0;
    uint64_t lamports = RENT;
    std::optional<Pubkey> delegate = std::nullopt;
    uint64_t delegated_amount = 0;
    std::optional<Pubkey> close_authority = std::nullopt;
    bool frozen = false;
    size_t size = 165;  // a Token-2022 account with extensions past 165 bytes
    uint8_t tail = 0;   // the value of the bytes after its account-type byte
};

// A token account in the token programs' layout (wrapped SOL when its mint is the native mint).
AccountInfo token_account(const TokenFields& fields) {
    // The base layout that both token programs share: mint at 0, owner at 32, amount at 64,
    // delegate at 72, state at 108, native reserve at 109, delegated amount at 121, close
    // authority at 129, 165 bytes in all. Optional fields not written stay zero, which reads as
    // absent.
    std::vector<uint8_t> data(165, 0);
    put_key(data, 0, fields.mint);
    put_key(data, 32, fields.owner);
    put_u64(data, 64, fields.amount);
    // The tag and the key go together: a key under a zero tag would be read as no delegate. The
    // delegated amount is written apart, further down, so a row that gives a delegate must also
    // set how much it may spend.
    if (fields.delegate) {
        put_u32(data, 72, 1);
        put_key(data, 76, *fields.delegate);
    }
    // The state byte is 1 for an initialised account and 2 for a frozen one. Zero means
    // uninitialised and would make the reader answer none, so it must be set even for an empty
    // account.
    data[108] = fields.frozen ? 2 : 1;
    // For wrapped SOL the optional native field holds the rent reserve, and its presence is what
    // makes the account native. The token amount is the lamports above that reserve once synced; a
    // row may leave `amount` at 0 while lamports arrive, as after a plain transfer or a close into
    // it.
    if (fields.mint == solana::native_mint_id()) {
        put_u32(data, 109, 1);
        put_u64(data, 113, RENT);
    }
    put_u64(data, 121, fields.delegated_amount);
    if (fields.close_authority) {
        put_u32(data, 129, 1);
        put_key(data, 133, *fields.close_authority);
    }
    // Exactly 165 bytes selects the classic program, whose token accounts have no other size. A
    // different size selects Token-2022 and must be more than 165, since the type byte is written
    // at index 165 below.
    if (fields.size == 165)
        return {fields.lamports, solana::spl_token_program_id(), std::move(data), false, 0};
    // The resize fills every new byte with `tail`, and the type byte must be set after it or
    // `tail` would overwrite the meaning of that byte. With size 175 and tail 1, byte 165 ends up
    // 2, the mark of a token account, and the nine bytes 166 to 174 are 1.
    data.resize(fields.size, fields.tail);
    data[165] = 2;
    return {fields.lamports, solana::token_2022_program_id(), std::move(data), false, 0};
}

// An account's state before and after, as the node shows it.
struct Change {
    Pubkey address;
    // None means that the account does not exist at that moment: none before is an account the
    // transaction makes, none after is one it closes. None on both sides is an account made and
    // closed within the transaction, which only the instructions can tell about.
    std::optional<AccountInfo> before;
    std::optional<AccountInfo> after;
};
using Changes = std::vector<Change>;

const Pubkey OUT = key_of(5);
const Pubkey MULTISIG = key_of(6);
const Pubkey SOL = solana::native_mint_id();
constexpr uint64_t PROMISED = 1'000;
// Gives at most 100,000,000 lamports, as native or wrapped SOL, for at least 1,000 raw units of
// OUT. It copies SOL and OUT while the program starts, so it must stay below their definitions in
// this file.
const Trade SELL_SOL{{SOL, 100'000'000}, OUT, PROMISED};

// The wallet's existing account of the output mint receives `amount`.
Change receives(uint64_t amount = PROMISED) {
    // The account exists on both sides, so no rent is involved and a row can add this change
    // without touching the wallet's lamports. It always sits at fill 50, which a row using it must
    // not give to another account.
    return {key_of(50), token_account({.mint = OUT}), token_account({.mint = OUT, .amount = amount})};
}

// Standard accounts of the mints of these tests: the classic program's.
StandardAccounts classic_standard() {
    // Extensions are empty because classic token accounts have none. SOL is listed since an
    // account of wrapped SOL made for the wallet is held to a standard too. A mint left out would
    // have its new accounts refused, so a test that brings in another mint must add it here.
    StandardAccounts standard;
    for (const Pubkey& mint : {SOL, OUT, MINT, SECOND_MINT})
        standard[mint] = {165, {}, RENT};
    return standard;
}

// `multisigs` list the wallet; those of `weak` their other signers can sign for without it.
Status<Error> judge(const Trade& trade, uint64_t fee, Changes changes, std::span<const Pubkey> multisigs = {},
                    std::span<const OrderInstruction> instructions = {}, std::span<const Pubkey> weak = {}) {
    // The wallet goes first because account_state reports the first controlled key it finds in the
    // data, and the refusals word the wallet's key and a multisig differently.
    std::vector<Pubkey> controlled{WALLET};
    controlled.insert(controlled.end(), multisigs.begin(), multisigs.end());
    ControlledMultisigs keys{{multisigs.begin(), multisigs.end()}, {}};
    // A multisig is taken to need the wallet unless the row lists it as weak. With multisigs
    // {MULTISIG} and weak {MULTISIG}, `listing` keeps it and `needing_wallet` stays empty: its
    // losses still count against the order, but a power it holds is another key's.
    for (const Pubkey& multisig : multisigs)
        if (std::ranges::find(weak, multisig) == weak.end())
            keys.needing_wallet.push_back(multisig);
    std::vector<AccountChange> states;
    for (const auto& change : changes) {
        // Runs each side through account_state and keeps a missing account missing. An empty
        // AccountState instead would look like an existing account with no lamports, and the rules
        // for accounts made or closed would not be tested.
        const auto state = [&](const std::optional<AccountInfo>& account) {
            return account ? std::optional(account_state(*account, controlled)) : std::nullopt;
        };
        states.push_back({change.address, state(change.before), state(change.after)});
    }
    const StandardAccounts standard = classic_standard();
    // A mint missing from the table would turn a row's verdict into a refusal about the mint
    // rather than about what the row tests. This expectation names such a mint, and as it is not
    // fatal, the verdict is still compared afterwards.
    for (const Pubkey& mint : standard_mints_needed(WALLET, states))
        EXPECT_TRUE(standard.contains(mint)) << mint.to_base58();
    return judge_changes(WALLET, keys, trade, fee, states, instructions, standard);
}

// The last three members have defaults so that rows can stop after the expected text. They are
// filled by position, so a row that needs instructions but no multisig writes an empty list first,
// and one with a weak multisig names it both in `multisigs` and in `weak`.
struct JudgeCase {
    const char* name;
    Trade trade;
    uint64_t fee;
    Changes changes;
    std::string expected;  // empty: signed
    std::vector<Pubkey> multisigs = {};
    std::vector<OrderInstruction> instructions = {};
    std::vector<Pubkey> weak = {};
};

// An accepted order is turned into an empty text so that one comparison covers both outcomes. The
// comparison does not stop the test, so each row is judged even when an earlier one fails, and the
// trace says which row it was.
void expect_judged(std::span<const JudgeCase> cases) {
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto judged = judge(row.trade, row.fee, row.changes, row.multisigs, row.instructions, row.weak);
        EXPECT_EQ(judged ? std::string() : judged.error().message, row.expected);
    }
}

// Compares totals, not transfers: what the wallet holds before and after, in lamports and for each
// mint, against what the trade and the fee allow. In the first row 5,000,000,000 falls to
// 4,899,995,000, a loss of 100,005,000, which is the input of 100,000,000 plus the fee of 5,000.
// The same loss with a fee allowance of 0 is refused by those 5,000 lamports.
TEST(OrderCheck, SignsWhatTheWalletGivesAndReceivesInTheTrade) {
    // This account plays several parts: made for the output, emptied, or closed. The two rows that
    // close it empty show why rent is judged apart from the total. With the rent going elsewhere
    // the wallet still loses only the 100,000,000 the order allows, yet the order is refused
    // because the lamports of a closed account must come back to the wallet.
    const Pubkey account = key_of(10);
    // Wrapped SOL counts as SOL. When the wallet wraps 100,000,000 and keeps the account, its own
    // account falls by that and RENT, but the wrapped amount offsets the first part, so the net
    // loss is the rent. When 900,000,000 wrapped lamports go to another key, the loss is those
    // 900,000,000 although the wallet's own account does not move.
    const Pubkey wrapped = key_of(11);
    // When the output is SOL, the fee is added back before comparing. The wallet's account rises
    // by 50,000,000 − 5,000 and still meets a least output of 50,000,000; a rise of 49,000,000 −
    // 5,000 is reported as 49,000,000 delivered. A wallet account that no longer exists counts as
    // holding nothing, so closing it is a loss of its full 1,000,000,000 lamports.
    const JudgeCase cases[] = {
        {"spends its input and the fee", SELL_SOL, 5'000,
         {{WALLET, system_account(5'000'000'000), system_account(4'899'995'000)}, receives()}, ""},
        {"drains the wallet's SOL", SELL_SOL, 5'000,
         {{WALLET, system_account(5'000'000'000), system_account(9'995'000)}, receives()},
         "the wallet would lose 4990005000 lamports where the order allows 100005000"},
        {"pays a fee it does not owe", SELL_SOL, 0,
         {{WALLET, system_account(5'000'000'000), system_account(4'899'995'000)}, receives()},
         "the wallet would lose 100005000 lamports where the order allows 100000000"},
        {"makes its own account of the output mint", SELL_SOL, 5'000,
         {{WALLET, system_account(5'000'000'000), system_account(5'000'000'000 - 100'000'000 - RENT - 5'000)},
          {account, std::nullopt, token_account({.mint = OUT, .amount = PROMISED})}},
         ""},
        {"wraps its input in an account it makes and keeps", SELL_SOL, 0,
         {{WALLET, system_account(1'000'000'000), system_account(1'000'000'000 - 100'000'000 - RENT)},
          {wrapped, std::nullopt, token_account({.mint = SOL, .amount = 100'000'000, .lamports = RENT + 100'000'000})},
          receives()},
         ""},
        {"wraps its input and closes the wrapped account back to itself", SELL_SOL, 0,
         {{WALLET, system_account(1'000'000'000), system_account(1'000'000'000 + RENT)},
          {wrapped, token_account({.mint = SOL, .amount = 100'000'000, .lamports = RENT + 100'000'000}), std::nullopt},
          receives()},
         ""},
        {"closes the wallet's wrapped SOL to another key", SELL_SOL, 0,
         {{WALLET, system_account(1'000'000'000), system_account(1'000'000'000)},
          {wrapped, token_account({.mint = SOL, .amount = 900'000'000, .lamports = RENT + 900'000'000}), std::nullopt},
          receives()},
         "the wallet would lose 900000000 lamports where the order allows 100000000"},
        {"closes the wallet's empty account back to it", SELL_SOL, 0,
         {{WALLET, system_account(1'000'000'000), system_account(1'000'000'000 - 100'000'000 + RENT)},
          {account, token_account({.mint = SECOND_MINT}), std::nullopt}, receives()},
         ""},
        {"closes the wallet's empty account with its rent to another key", SELL_SOL, 0,
         {{WALLET, system_account(1'000'000'000), system_account(1'000'000'000 - 100'000'000)},
          {account, token_account({.mint = SECOND_MINT}), std::nullopt}, receives()},
         "it does not return the lamports of the wallet's token account " + account.to_base58() + " to the wallet"},
        {"spends another mint", SELL_SOL, 0,
         {{WALLET, system_account(1'000'000'000), system_account(900'000'000)},
          {account, token_account({.mint = SECOND_MINT, .amount = 1'000}), token_account({.mint = SECOND_MINT})},
          receives()},
         "the wallet would lose 1000 of the mint " + SECOND_MINT.to_base58() + " where the order allows 0"},
        {"spends more of its input mint than the order", {{MINT, 100}, OUT, PROMISED}, 0,
         {{WALLET, system_account(1'000), system_account(1'000)},
          {account, token_account({.amount = 1'000}), token_account({.amount = 0})}, receives()},
         "the wallet would lose 1000 of the mint " + MINT.to_base58() + " where the order allows 100"},
        {"spends its input mint as ordered", {{MINT, 1'000}, OUT, PROMISED}, 0,
         {{WALLET, system_account(1'000), system_account(1'000)},
          {account, token_account({.amount = 1'000}), token_account({.amount = 0})}, receives()},
         ""},
        {"sells a token for SOL", {{MINT, 1'000}, SOL, 50'000'000}, 5'000,
         {{WALLET, system_account(1'000'000), system_account(1'000'000 + 50'000'000 - 5'000)},
          {account, token_account({.amount = 1'000}), token_account({.amount = 0})}},
         ""},
        {"sells a token for less SOL than promised", {{MINT, 1'000}, SOL, 50'000'000}, 5'000,
         {{WALLET, system_account(1'000'000), system_account(1'000'000 + 49'000'000 - 5'000)},
          {account, token_account({.amount = 1'000}), token_account({.amount = 0})}},
         "it would deliver 49000000 lamports where the order's otherAmountThreshold is 50000000"},
        {"takes the input and delivers nothing", SELL_SOL, 0,
         {{WALLET, system_account(1'000'000'000), system_account(900'000'000)}},
         "it would deliver 0 of the mint " + OUT.to_base58() + " where the order's otherAmountThreshold is 1000"},
        {"delivers less than promised", SELL_SOL, 0,
         {{WALLET, system_account(1'000'000'000), system_account(900'000'000)}, receives(999)},
         "it would deliver 999 of the mint " + OUT.to_base58() + " where the order's otherAmountThreshold is 1000"},
        {"delivers into a new account that another key may close", SELL_SOL, 0,
         {{WALLET, system_account(1'000'000'000), system_account(900'000'000)},
          {account, std::nullopt, token_account({.mint = OUT, .amount = PROMISED, .close_authority = OTHER})}},
         "it lets " + OTHER.to_base58() + " close the wallet's token account " + account.to_base58()},
        {"gives the wallet's account to a program", SELL_SOL, 0,
         {{WALLET, system_account(1'000), AccountInfo{1'000, OTHER, {}, false, 0}}, receives()},
         "it hands the wallet's account to the program " + OTHER.to_base58()},
        {"closes the wallet's account", SELL_SOL, 5'000,
         {{WALLET, system_account(1'000'000'000), std::nullopt}, receives()},
         "the wallet would lose 1000000000 lamports where the order allows 100005000"},
        {"leaves the wallet's account out", SELL_SOL, 0, {receives()}, "the wallet's account was not simulated"},
        {"allocates data in the wallet's account", SELL_SOL, 0,
         {{WALLET, system_account(1'000), AccountInfo{1'000, solana::system_program_id(), std::vector<uint8_t>(8), false, 0}},
          receives()},
         "it changes the data of the wallet's account"},
    };
    expect_judged(cases);
}

// Rent the wallet puts into token accounts is spent, not held: it counts only for one account each
// of the input's wrapped SOL and the output mint, at most a standard account's.
TEST(OrderCheck, CountsTheRentOfTokenAccountsAsSpent) {
    // Most rows make or fund this account at the wallet's expense. The row that adds 7 lamports to
    // an existing account of another mint shows that such lamports leave the wallet's total at
    // once: the loss is 100,000,007 against 100,000,000, even though the wallet owns the account
    // they went to.
    const Pubkey account = key_of(10);
    // A second new account of the output mint, owned by the wallet like the first. The allowance
    // covers one: 100,000,000 + 2,039,280 = 102,039,280, while the two cost 100,000,000 + 2 ×
    // 2,039,280 = 104,078,560.
    const Pubkey second = key_of(11);
    // About two thousand times the standard rent, enough to hide a large payment inside an account
    // of 600 KiB. The allowance does not grow with the account: the wallet loses 4,280,000,000 and
    // may lose 102,039,280.
    constexpr uint64_t LARGE_RENT = 4'180'000'000;
    // The texts also fix the order of the rules. The oversized account is far from the standard
    // 165 bytes, yet its row expects the loss to be named, so totals come before the standard
    // form. The new frozen account loses the wallet just as much, and there the freeze is named,
    // so freezes and foreign powers come before totals.
    const JudgeCase cases[] = {
        {"pays more than a standard account's rent for its output account", SELL_SOL, 0,
         {{WALLET, system_account(5'000'000'000), system_account(5'000'000'000 - 100'000'000 - LARGE_RENT)},
          {account, std::nullopt,
           token_account({.mint = OUT, .amount = PROMISED, .lamports = LARGE_RENT, .size = 600 * 1024})}},
         "the wallet would lose 4280000000 lamports where the order allows 102039280"},
        {"pays for two accounts of the output mint", SELL_SOL, 0,
         {{WALLET, system_account(5'000'000'000), system_account(5'000'000'000 - 100'000'000 - 2 * RENT)},
          {account, std::nullopt, token_account({.mint = OUT, .amount = PROMISED})},
          {second, std::nullopt, token_account({.mint = OUT})}},
         "the wallet would lose 104078560 lamports where the order allows 102039280"},
        {"pays the rent of an account of another mint", SELL_SOL, 0,
         {{WALLET, system_account(5'000'000'000), system_account(5'000'000'000 - 100'000'000 - RENT)},
          {account, std::nullopt, token_account({.mint = SECOND_MINT, .amount = 1})}, receives()},
         "the wallet would lose 102039280 lamports where the order allows 100000000"},
        {"moves SOL into a token account of the wallet", SELL_SOL, 0,
         {{WALLET, system_account(5'000'000'000), system_account(5'000'000'000 - 100'000'000 - 7)},
          {account, token_account({.mint = SECOND_MINT}), token_account({.mint = SECOND_MINT, .lamports = RENT + 7})},
          receives()},
         "the wallet would lose 100000007 lamports where the order allows 100000000"},
        {"holds the wallet's SOL in a new frozen account", SELL_SOL, 0,
         {{WALLET, system_account(5'000'000'000), system_account(5'000'000'000 - 100'000'000 - LARGE_RENT)},
          {account, std::nullopt,
           token_account({.mint = SECOND_MINT, .amount = 1, .lamports = LARGE_RENT, .frozen = true})},
          receives()},
         "it leaves the wallet's token account " + account.to_base58() + " frozen"},
        // The wallet held the frozen account whose close authority is another key; thawing it
        // takes nothing by itself, but leaves the other key's power over a changed account.
        {"thaws an account another key may close", SELL_SOL, 0,
         {{WALLET, system_account(5'000'000'000), system_account(5'000'000'000 - 100'000'000)},
          {account,
           token_account({.mint = SECOND_MINT, .lamports = LARGE_RENT, .close_authority = OTHER, .frozen = true,
                          .size = 600 * 1024}),
           token_account({.mint = SECOND_MINT, .lamports = LARGE_RENT, .close_authority = OTHER, .size = 600 * 1024})},
          receives()},
         "it lets " + OTHER.to_base58() + " close the wallet's token account " + account.to_base58()},
    };
    expect_judged(cases);
}

// Each row changes one thing about an account under the wallet's control while the totals would
// mostly pass. The wallet's own account stays at 1,000 lamports in many of them, which is allowed
// because a trade may take less than its input. Foreign powers and freezes are tolerated only on
// an account that does not change at all.
TEST(OrderCheck, KeepsEveryTokenAccountTheWalletControlsAsItWas) {
    // An input amount of 0 for MINT makes any loss of that mint too much, so the accepted rows
    // prove that nothing moved. The row that empties 10 units breaks that rule as well, but the
    // delegate is named first. Its remaining right to 5 units matters even at a balance of 0,
    // since it would reach tokens that arrive later.
    const Pubkey account = key_of(10);
    // Belongs to the multisig and not to the wallet, which tests the two directions of counting.
    // Losing 700 units from it is the wallet's loss, and handing it to another owner is refused as
    // for the wallet's own account, but 1,000 units of output arriving in it count as 0 delivered.
    const Pubkey held = key_of(12);
    // No row here marks it as weak, so this multisig cannot act without the wallet. Even so, what
    // it receives is not output: the output has to reach accounts that the wallet itself owns.
    const std::vector<Pubkey> multisigs{MULTISIG};
    // The row about a change beyond the balance uses Token-2022 accounts of 175 bytes whose nine
    // bytes after the type byte go from 0 to 1. Amount, owner and powers stay equal, so only the
    // digest of the rest of the data can tell the two states apart.
    const JudgeCase cases[] = {
        {"hands the wallet's token account to another owner", SELL_SOL, 0,
         {{WALLET, system_account(1'000), system_account(1'000)},
          {account, token_account({.mint = SECOND_MINT}), token_account({.mint = SECOND_MINT, .owner = OTHER})},
          receives()},
         "it hands the wallet's token account " + account.to_base58() + " to " + OTHER.to_base58()},
        {"lets another key spend from the wallet's account", {{MINT, 0}, OUT, PROMISED}, 0,
         {{WALLET, system_account(1'000), system_account(1'000)},
          {account, token_account({.amount = 5}), token_account({.amount = 5, .delegate = OTHER, .delegated_amount = 5})},
          receives()},
         "it lets " + OTHER.to_base58() + " spend from the wallet's token account " + account.to_base58()},
        {"spends all of an account of which a delegate may spend part", {{MINT, 0}, OUT, PROMISED}, 0,
         {{WALLET, system_account(1'000), system_account(1'000)},
          {account, token_account({.amount = 10, .delegate = OTHER, .delegated_amount = 5}),
           token_account({.amount = 0, .delegate = OTHER, .delegated_amount = 5})},
          receives()},
         "it lets " + OTHER.to_base58() + " spend from the wallet's token account " + account.to_base58()},
        {"lets another key close the wallet's account", {{MINT, 0}, OUT, PROMISED}, 0,
         {{WALLET, system_account(1'000), system_account(1'000)},
          {account, token_account({.amount = 5}), token_account({.amount = 5, .close_authority = OTHER})}, receives()},
         "it lets " + OTHER.to_base58() + " close the wallet's token account " + account.to_base58()},
        {"keeps a delegate the account had, unchanged", {{MINT, 0}, OUT, PROMISED}, 0,
         {{WALLET, system_account(1'000), system_account(1'000)},
          {account, token_account({.amount = 5, .delegate = OTHER, .delegated_amount = 5}),
           token_account({.amount = 5, .delegate = OTHER, .delegated_amount = 5})},
          receives()},
         ""},
        {"freezes the wallet's tokens of its input mint", {{MINT, 10}, OUT, PROMISED}, 0,
         {{WALLET, system_account(1'000), system_account(1'000)},
          {account, token_account({.amount = 500}), token_account({.amount = 500, .frozen = true})}, receives()},
         "it leaves the wallet's token account " + account.to_base58() + " frozen"},
        {"keeps a frozen account as it was", {{MINT, 0}, OUT, PROMISED}, 0,
         {{WALLET, system_account(1'000), system_account(1'000)},
          {account, token_account({.amount = 500, .frozen = true}), token_account({.amount = 500, .frozen = true})},
          receives()},
         ""},
        {"changes the wallet's account beyond its balance", {{MINT, 0}, OUT, PROMISED}, 0,
         {{WALLET, system_account(1'000), system_account(1'000)},
          {account, token_account({.amount = 5, .size = 175}), token_account({.amount = 5, .size = 175, .tail = 1})},
          receives()},
         "it changes the wallet's token account " + account.to_base58() + " beyond its balance"},
        {"empties a token account of a multisig the wallet signs in", SELL_SOL, 0,
         {{WALLET, system_account(1'000'000'000), system_account(900'000'000)},
          {held, token_account({.mint = SECOND_MINT, .owner = MULTISIG, .amount = 700}),
           token_account({.mint = SECOND_MINT, .owner = MULTISIG})},
          receives()},
         "the wallet would lose 700 of the mint " + SECOND_MINT.to_base58() + " where the order allows 0", multisigs},
        {"hands a multisig's token account to another owner", SELL_SOL, 0,
         {{WALLET, system_account(1'000'000'000), system_account(900'000'000)},
          {held, token_account({.mint = SECOND_MINT, .owner = MULTISIG}),
           token_account({.mint = SECOND_MINT, .owner = OTHER})},
          receives()},
         "it hands the wallet's token account " + held.to_base58() + " to " + OTHER.to_base58(), multisigs},
        // Others may sign for the multisig, or the wallet may need them: what it holds is no output.
        {"delivers the output to a multisig the wallet signs in", SELL_SOL, 0,
         {{WALLET, system_account(1'000'000'000), system_account(900'000'000)},
          {held, token_account({.mint = OUT, .owner = MULTISIG}), token_account({.mint = OUT, .owner = MULTISIG, .amount = PROMISED})}},
         "it would deliver 0 of the mint " + OUT.to_base58() + " where the order's otherAmountThreshold is 1000",
         multisigs},
    };
    expect_judged(cases);
}

// Gives a built instruction the form that resolve_instructions gives those of a message: the
// program, the plain addresses and the data. Signer and writable flags are dropped. The order of
// the accounts must be kept, because the checks tell source, payer, destination and owner apart by
// position.
OrderInstruction instruction_of(const solana::Instruction& instruction) {
    OrderInstruction resolved{instruction.program_id, {}, instruction.data};
    for (const auto& meta : instruction.accounts)
        resolved.accounts.push_back(meta.pubkey);
    return resolved;
}

// Token-2022's WithdrawExcessLamports (38): source, destination, authority.
OrderInstruction withdraw_excess(const Pubkey& source, const Pubkey& destination, const Pubkey& authority) {
    return {solana::token_2022_program_id(), {source, destination, authority}, {38}};
}

// Token-2022's Reallocate (29): the account, the payer, the System program, its owner; then the
// extension types to make room for.
OrderInstruction reallocate(const Pubkey& account, const Pubkey& payer, const Pubkey& owner) {
    // The first byte selects the instruction and the next two are a little-endian extension type,
    // here 8, the required memo. The payer comes second and the owner last, so a row can let the
    // wallet pay for an account that someone else owns.
    return {solana::token_2022_program_id(), {account, payer, solana::system_program_id(), owner}, {29, 8, 0}};
}

// What the aggregator may change between the check and the send: an amount paid to the wallet
// as it stands when the order lands is refused, whatever the simulation showed; so is a close of
// the wallet's token account whose lamports go elsewhere.
TEST(OrderCheck, RefusesWhatTheWalletReceivesAsItStandsWhenTheOrderLands) {
    // An account the wallet does not control, whose content its owner can still change after the
    // check. What matters is where the lamports come from, not how many the simulation showed.
    const Pubkey theirs = key_of(20);
    // Has two uses: the account the sold tokens leave, and in the last row an empty account of OUT
    // that is closed. There the aggregator pays the rent of the new account and takes the rent of
    // this one, so the wallet's lamports come out even, and the order is still refused because a
    // closed account must return its own.
    const Pubkey ours = key_of(21);
    // The wallet's own wrapped SOL account or its new output account. Closing it into the wallet
    // is accepted when it existed before under the wallet's control, and also when the transaction
    // both makes and closes it, although in that row neither state exists and another key signs
    // the close.
    const Pubkey made = key_of(22);
    const Pubkey mint = key_of(23);
    const Pubkey classic = solana::spl_token_program_id();
    constexpr uint64_t PAID = 1'000'000'000;
    // Selling 100 USDC-like tokens for SOL: the wallet gives its tokens and receives SOL.
    const Trade sell_token{{MINT, 100}, SOL, PAID - RENT};
    // Exactly the 100 units the trade allows leave the account, so the input side can never be the
    // reason for a refusal in the rows that use it.
    const Change gives{ours, token_account({.amount = 100}), token_account({})};
    // Shows a gain of 1,000,000,000 lamports where the trade asks for PAID − RENT, 997,960,720.
    // The simulated balances therefore satisfy the trade, and the refusals below can only come
    // from reading the instructions.
    const Change gets_sol{WALLET, system_account(1'000'000), system_account(1'000'000 + PAID)};
    // The authority is passed separately from the wallet so that rows can vary who signs the
    // close. In the row with the weak multisig the wallet itself is given as authority, which does
    // not help: the multisig's other signers could empty the account before the order lands.
    const auto closes = [&](const Pubkey& account, const Pubkey& destination, const Pubkey& authority) {
        return instruction_of(solana::token::close_account(classic, account, destination, authority));
    };
    // A destination need not be the wallet's system account: closing a foreign account into the
    // wallet's wrapped SOL account is refused in the same words. That row leaves the wrapped
    // amount at 0 and raises only the lamports, by PAID, as a close does before the balance is
    // synced.
    const JudgeCase cases[] = {
        {"closes the aggregator's wrapped SOL into the wallet", sell_token, 0,
         {gets_sol, gives,
          {theirs, token_account({.mint = SOL, .owner = OTHER, .amount = PAID - RENT, .lamports = PAID}), std::nullopt}},
         "it closes the token account " + theirs.to_base58() + ", which the wallet does not control, into the wallet",
         {}, {closes(theirs, WALLET, OTHER)}},
        {"closes the aggregator's wrapped SOL into the wallet's wrapped SOL", sell_token, 0,
         {gets_sol, gives,
          {theirs, token_account({.mint = SOL, .owner = OTHER, .amount = PAID - RENT, .lamports = PAID}), std::nullopt},
          {made, token_account({.mint = SOL}), token_account({.mint = SOL, .lamports = RENT + PAID})}},
         "it closes the token account " + theirs.to_base58() + ", which the wallet does not control, into the wallet",
         {}, {closes(theirs, made, OTHER)}},
        {"withdraws the excess lamports of the aggregator's account to the wallet", sell_token, 0,
         {gets_sol, gives, {theirs, token_account({.owner = OTHER, .lamports = RENT + PAID}), token_account({.owner = OTHER})}},
         "it pays the wallet the excess lamports of " + theirs.to_base58() + ", which the wallet does not control",
         {}, {withdraw_excess(theirs, WALLET, OTHER)}},
        {"pays the wallet the fees withheld by a mint", sell_token, 0,
         {gets_sol, gives},
         "it pays the wallet the fees withheld by the mint " + mint.to_base58(),
         {}, {OrderInstruction{solana::token_2022_program_id(), {mint, WALLET, OTHER}, {26, 2}}}},
        {"closes a multisig's account, which its other signers may empty first, into the wallet", sell_token, 0,
         {gets_sol, gives,
          {theirs, token_account({.mint = SOL, .owner = MULTISIG, .amount = PAID - RENT, .lamports = PAID}), std::nullopt}},
         "it closes the token account " + theirs.to_base58() + ", which the wallet does not control, into the wallet",
         {MULTISIG}, {closes(theirs, WALLET, WALLET)}, {MULTISIG}},
        // The pool pays the wallet's own wrapped SOL account a fixed amount, which it closes.
        {"closes the wallet's own wrapped SOL into the wallet", sell_token, 0,
         {gets_sol, gives, {made, token_account({.mint = SOL}), std::nullopt}}, "", {}, {closes(made, WALLET, WALLET)}},
        {"closes wrapped SOL the transaction made into the wallet", sell_token, 0,
         {gets_sol, gives, {made, std::nullopt, std::nullopt}}, "", {}, {closes(made, WALLET, OTHER)}},
        // The aggregator pays for the output's account and takes the rent of the wallet's empty
        // one: lamports are alike, but a closed account of the wallet's returns its own.
        {"closes the wallet's empty account with its rent to the aggregator", SELL_SOL, 0,
         {{WALLET, system_account(1'000'000'000), system_account(900'000'000)},
          {ours, token_account({.mint = OUT}), std::nullopt},
          {made, std::nullopt, token_account({.mint = OUT, .amount = PROMISED})}},
         "it does not return the lamports of the wallet's token account " + ours.to_base58() + " to the wallet",
         {}, {instruction_of(solana::associated_token::create_idempotent(OTHER, made, WALLET, OUT, classic)),
              closes(ours, OTHER, WALLET)}},
    };
    expect_judged(cases);
}

// The wallet pays only for accounts it will own, whether or not they exist at the check; the
// rent of an account another key paid for is not the wallet's to spend.
TEST(OrderCheck, TheWalletPaysOnlyForAccountsItWillOwn) {
    // In the rows for an associated account and for a reallocation this account exists already,
    // and the simulation shows the wallet paying nothing for it. They are refused for what the
    // instruction says: if the account were closed or shrunk before the order lands, the wallet
    // would pay.
    const Pubkey theirs = key_of(20);
    const Pubkey made = key_of(22);
    const Pubkey classic = solana::spl_token_program_id();
    // Exactly the order's input and no rent. A row using it passes the totals, so its refusal must
    // come from who the instructions name as payer.
    const Change pays_input{WALLET, system_account(1'000'000'000), system_account(900'000'000)};
    // Leaves 897,960,720 lamports: the input and one standard rent are gone, 102,039,280 in all.
    // Whether that is allowed depends on who paid for the new account.
    const Change pays_input_and_rent{WALLET, system_account(1'000'000'000), system_account(900'000'000 - RENT)};
    // Three rows share this loss and differ in the account behind it. If the instruction names the
    // wallet as payer of its own new account, the rent is allowed. If another key paid, or the
    // account existed and was only handed over, the allowance stays at 100,000,000, so the same
    // 2,039,280 lamports must have gone elsewhere.
    const JudgeCase cases[] = {
        {"makes the wallet pay for another owner's associated account that exists at the check", SELL_SOL, 0,
         {pays_input, receives(), {theirs, token_account({.mint = OUT, .owner = OTHER}), token_account({.mint = OUT, .owner = OTHER})}},
         "it makes the wallet pay for the token account " + theirs.to_base58() + " of " + OTHER.to_base58(),
         {}, {instruction_of(solana::associated_token::create_idempotent(WALLET, theirs, OTHER, OUT, classic))}},
        {"makes the wallet pay for an account of the System program it hands to another", SELL_SOL, 0,
         {pays_input_and_rent, receives(), {theirs, std::nullopt, token_account({.mint = OUT, .owner = OTHER})}},
         "it makes the wallet pay for the account " + theirs.to_base58() + ", which the wallet will not own",
         {}, {instruction_of(solana::system::create_account(WALLET, theirs, RENT, 165, classic))}},
        {"makes the wallet pay to enlarge another's token account", SELL_SOL, 0,
         {pays_input, receives(), {theirs, token_account({.owner = OTHER}), token_account({.owner = OTHER})}},
         "it makes the wallet pay for the token account " + theirs.to_base58() + " of " + OTHER.to_base58(),
         {}, {reallocate(theirs, WALLET, OTHER)}},
        {"pays for its own new associated account of the output", SELL_SOL, 0,
         {pays_input_and_rent, {made, std::nullopt, token_account({.mint = OUT, .amount = PROMISED})}}, "",
         {}, {instruction_of(solana::associated_token::create_idempotent(WALLET, made, WALLET, OUT, classic))}},
        {"spends elsewhere the rent of a new account the aggregator paid for", SELL_SOL, 0,
         {pays_input_and_rent, {made, std::nullopt, token_account({.mint = OUT, .amount = PROMISED})}},
         "the wallet would lose 102039280 lamports where the order allows 100000000",
         {}, {instruction_of(solana::associated_token::create_idempotent(OTHER, made, WALLET, OUT, classic))}},
        // Handed over, not made: the account's rent was never the wallet's.
        {"spends elsewhere the rent of an existing account handed to the wallet", SELL_SOL, 0,
         {pays_input_and_rent, {theirs, token_account({.mint = OUT, .owner = OTHER}), token_account({.mint = OUT, .amount = PROMISED})}},
         "the wallet would lose 102039280 lamports where the order allows 100000000"},
    };
    expect_judged(cases);
}

// A token account that becomes the wallet's is a standard one of its mint apart from its balance;
// a multisig whose other signers can act without the wallet is another key.
TEST(OrderCheck, AnAccountMadeForTheWalletIsAStandardOneAndTheWallets) {
    const Pubkey made = key_of(22);
    // A Token-2022 account of OUT with the extensions given: each a type, a length and zeroes.
    const auto extended = [](std::initializer_list<std::pair<uint16_t, uint16_t>> extensions, uint8_t marker = 0) {
        // Starts from a classic account and turns it into a Token-2022 one: the base fields are
        // identical, so changing the owner and appending the type byte 2 at index 165 is enough
        // before the extensions.
        AccountInfo account = token_account({.mint = OUT, .amount = PROMISED});
        account.owner = solana::token_2022_program_id();
        account.data.push_back(2);
        // Each extension takes a two-byte type, a two-byte length and its value, both numbers with
        // the low byte first. The pairs {7, 0} and {15, 1} add 4 and 5 bytes to the 166 before
        // them, which gives 175.
        for (const auto& [type, length] : extensions) {
            for (const uint16_t half : {type, length}) {
                account.data.push_back(static_cast<uint8_t>(half));
                account.data.push_back(static_cast<uint8_t>(half >> 8));
            }
            // Every value byte takes `marker`. An extension of length 0 has none, so with {7, 0}
            // and {15, 1} a marker of 1 sets just the transfer hook's flag, which says that a
            // transfer is under way.
            account.data.insert(account.data.end(), length, marker);
        }
        return account;
    };
    // Pays the input and one standard rent, just what the allowance covers for a new account of
    // OUT, so the totals pass and only the form of that account is judged.
    const Change pays{WALLET, system_account(1'000'000'000), system_account(900'000'000 - RENT)};
    // None before makes it an account created by the transaction. Both the rent allowance and the
    // comparison with the mint's standard account rest on that.
    const auto into = [&](AccountInfo account) { return Change{made, std::nullopt, std::move(account)}; };
    // OUT is a Token-2022 mint with a transfer hook in this test: immutable owner and the hook's marker.
    const Trade sell{{SOL, 100'000'000}, OUT, PROMISED};
    struct Case {
        const char* name;
        Change change;
        std::string expected;
    };
    const std::string account = made.to_base58();
    // Size is judged first: a further extension with a one-byte value takes 5 bytes and makes 180,
    // refused whatever the extension is. The next rows keep 175 bytes by swapping an extension for
    // one of equal length, so only the list of types shows the difference. Type 0 with length 0
    // stands for unused space, which leaves the required immutable owner missing.
    const Case cases[] = {
        {"a standard account", into(extended({{7, 0}, {15, 1}})), ""},
        {"with a required memo", into(extended({{7, 0}, {15, 1}, {8, 1}})),
         "it makes the wallet's token account " + account + " of 180 bytes, unlike a standard account of its mint"},
        {"with a CPI guard in room made for it", into(extended({{7, 0}, {15, 1}, {11, 1}})),
         "it makes the wallet's token account " + account + " of 180 bytes, unlike a standard account of its mint"},
        {"another extension in the standard size", into(extended({{13, 0}, {15, 1}})),
         "it makes the wallet's token account " + account + " with the extension 13, unlike a standard account of its mint"},
        {"without immutable owner", into(extended({{15, 1}, {0, 0}})),
         "it makes the wallet's token account " + account + " without the extensions its mint requires, unlike a standard "
         "account of its mint"},
        {"marked as in a transfer", into(extended({{7, 0}, {15, 1}}, 1)),
         "it makes the wallet's token account " + account + " marked as in a transfer, unlike a standard account of its mint"},
    };
    StandardAccounts standard = classic_standard();
    // 165 base bytes, the type byte, 4 bytes for the immutable owner and 5 for the transfer hook's
    // marker make 175. The rent is left at RENT although such an account needs more, which is
    // enough here because `pays` spends the same figure.
    standard[OUT] = {175, {7, 15}, RENT};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<AccountChange> changes;
        // Builds the states here and does not call judge(), because judge() holds each mint to the
        // classic standard of 165 bytes, which would refuse even the standard Token-2022 account
        // of this test.
        for (const Change& change : {pays, row.change})
            changes.push_back({change.address,
                               change.before ? std::optional(account_state(*change.before, std::span(&WALLET, 1))) : std::nullopt,
                               change.after ? std::optional(account_state(*change.after, std::span(&WALLET, 1))) : std::nullopt});
        const auto judged = judge_changes(WALLET, {}, sell, 0, changes, {}, standard);
        EXPECT_EQ(judged ? std::string() : judged.error().message, row.expected);
    }

    // MULTISIG is listed as weak in both rows, so it names the wallet among its signers and still
    // counts as another key. A delegate or close authority of that kind on the account just made
    // would let others take the 1,000 units right after delivery.
    const JudgeCase multisigs[] = {
        {"lets a multisig the aggregator signs for alone spend the output", SELL_SOL, 0,
         {pays, into(token_account({.mint = OUT, .amount = PROMISED, .delegate = MULTISIG, .delegated_amount = PROMISED}))},
         "it lets " + MULTISIG.to_base58() + " spend from the wallet's token account " + account, {MULTISIG}, {}, {MULTISIG}},
        {"lets a multisig the aggregator signs for alone close the output", SELL_SOL, 0,
         {pays, into(token_account({.mint = OUT, .amount = PROMISED, .close_authority = MULTISIG}))},
         "it lets " + MULTISIG.to_base58() + " close the wallet's token account " + account, {MULTISIG}, {}, {MULTISIG}},
    };
    expect_judged(multisigs);
}

// Only the built-in programs and the listed swap programs are called, whether the program's
// address stands among the message's keys or comes from a lookup table; the associated token
// account program calls only a token program.
TEST(OrderCheck, CallsOnlyTheBuiltInProgramsAndTheListedSwapPrograms) {
    const Pubkey swap = key_of(30);
    const Pubkey unlisted = key_of(31);
    const Pubkey loaded = key_of(32);
    const Pubkey memo = Pubkey::parse("MemoSq4gqABAXKb96qnH8TysNcWxMyWCqXgDLGmfcHr").value();
    const Pubkey classic = solana::spl_token_program_id();
    solana::VersionedMessage message;
    message.version = solana::MessageVersion::V0;
    // One signer, which is writable, and four read-only accounts that do not sign. The counts have
    // to match the five keys below, because the header is what divides the key list into those
    // groups.
    message.header = {1, 0, 4};
    // Instructions name accounts by index, counting through these keys first, then the writable
    // and then the read-only addresses from lookup tables. Indices 0 to 4 are these keys and, with
    // no writable address loaded, 5 is `loaded`. Index 9 lies past the end and must be refused,
    // not read.
    message.static_account_keys = {WALLET, OUT, swap, unlisted, memo};
    struct Case {
        const char* name;
        std::vector<solana::CompiledInstruction> instructions;
        std::string expected;
    };
    const std::string refused = ", which is neither a built-in program nor a swap program of PELMOR_SWAP_PROGRAMS";
    // Each instruction is its program's index, its accounts' indices and its data. The second row
    // puts the unlisted program after a listed one, so checking only the first instruction would
    // not pass. The third reaches its program through the lookup table.
    const Case cases[] = {
        {"a listed swap program and the memo program", {{2, {0, 1}, {1}}, {4, {}, {'h', 'i'}}}, ""},
        {"an unlisted program", {{2, {0}, {}}, {3, {0, 1}, {}}}, "it calls the program " + unlisted.to_base58() + refused},
        {"an unlisted program loaded from a lookup table", {{5, {0}, {}}},
         "it calls the program " + loaded.to_base58() + refused},
        {"an account beyond the loaded ones", {{2, {9}, {}}},
         "its instruction 0 names an account the transaction does not hold"},
    };
    const Pubkey loaded_readonly[] = {loaded};
    const Pubkey swaps[] = {swap};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        message.instructions = row.instructions;
        // Two steps can fail, resolving the indices and judging the programs. The lambda gives TRY
        // a function to return from, so either failure ends up in `checked` and is compared in the
        // same way.
        const auto checked = [&]() -> Status<Error> {
            const auto instructions = TRY(resolve_instructions(message, {}, loaded_readonly));
            return check_programs(instructions, swaps);
        }();
        EXPECT_EQ(checked ? std::string() : checked.error().message, row.expected);
    }
    // The associated token account program told to call another program as the token program.
    solana::Instruction create = solana::associated_token::create_idempotent(WALLET, key_of(33), WALLET, OUT, classic);
    // Takes a copy of the instruction, so the change to `create` below does not reach it. It is
    // judged with an empty list of swap programs, which shows that built-in programs need no
    // listing.
    const OrderInstruction honest[] = {instruction_of(create)};
    EXPECT_TRUE(check_programs(honest, {}));
    // The token program is the last account of this instruction, and the associated token account
    // program calls whatever stands there. The outer program stays a built-in one, so checking
    // program ids alone would miss the call.
    create.accounts.back().pubkey = unlisted;
    const OrderInstruction hostile[] = {instruction_of(create)};
    const auto refused_call = check_programs(hostile, swaps);
    ASSERT_FALSE(refused_call);
    EXPECT_EQ(refused_call.error().message,
              "it has the associated token account program call the program " + unlisted.to_base58() +
                  " as its token program");
}

// These accounts are not token accounts of the wallet, so no total shows what they lose. The rule
// is stricter in return: an account whose data named a controlled key before must be the same
// afterwards, in lamports, owner and data, or the order is refused.
TEST(OrderCheck, RefusesAChangeToAnAccountThatNamesAControlledKey) {
    const Pubkey mint = key_of(12);
    const Pubkey nonce = key_of(13);
    // Another owner's token account with the wallet as delegate. It is not under the wallet's
    // control as a token account, so its 5 units are not counted as a loss; it is caught because
    // its data names the wallet.
    const Pubkey lent = key_of(14);
    const std::string named = ", whose data names the wallet's key";
    // Only the mint authority at offset 4 goes to OTHER. The freeze authority at 50 still names
    // the wallet, so the account names it on both sides and the refusal comes from the change
    // itself.
    AccountInfo handed_over = mint_account(WALLET, 100);
    put_key(handed_over.data, 4, OTHER);
    // Loses exactly the order's input, so each row would be signed if its other account had stayed
    // as it was. The last row confirms this with an account that is writable but identical before
    // and after.
    const Change paying_wallet{WALLET, system_account(1'000'000'000), system_account(900'000'000)};
    // The withdrawals take 2,000,000,000 lamports out of accounts the wallet may empty, while the
    // wallet's own account shows only the trade. Closing such an account, none after, counts as a
    // change too. The row with the multisig expects other words, since there the key found in the
    // data is not the wallet's.
    const JudgeCase cases[] = {
        {"hands the wallet's mint authority to another key", SELL_SOL, 0,
         {paying_wallet, {mint, mint_account(WALLET, 100), handed_over}, receives()},
         "it changes the account " + mint.to_base58() + named},
        {"mints with the wallet's mint authority", SELL_SOL, 0,
         {paying_wallet, {mint, mint_account(WALLET, 100), mint_account(WALLET, 1'000'000'100)}, receives()},
         "it changes the account " + mint.to_base58() + named},
        {"mints with the mint authority of a multisig the wallet signs in", SELL_SOL, 0,
         {paying_wallet, {mint, mint_account(MULTISIG, 100), mint_account(MULTISIG, 1'000'000'100)}, receives()},
         "it changes the account " + mint.to_base58() + ", whose data names the multisig " + MULTISIG.to_base58() +
             " the wallet signs in",
         {MULTISIG}},
        {"withdraws from a nonce account that the wallet authorises", SELL_SOL, 0,
         {paying_wallet, {nonce, nonce_account(WALLET, 3'000'000'000), nonce_account(WALLET, 1'000'000'000)}, receives()},
         "it changes the account " + nonce.to_base58() + named},
        {"closes a nonce account that the wallet authorises", SELL_SOL, 0,
         {paying_wallet, {nonce, nonce_account(WALLET, 3'000'000'000), std::nullopt}, receives()},
         "it changes the account " + nonce.to_base58() + named},
        {"withdraws from a stake account that the wallet authorises", SELL_SOL, 0,
         {paying_wallet, {nonce, stake_account(WALLET, 3'000'000'000), stake_account(WALLET, 1'000'000'000)}, receives()},
         "it changes the account " + nonce.to_base58() + named},
        {"spends from another's token account the wallet may spend from", SELL_SOL, 0,
         {paying_wallet,
          {lent, token_account({.owner = OTHER, .amount = 5, .delegate = WALLET, .delegated_amount = 5}),
           token_account({.owner = OTHER, .amount = 0, .delegate = WALLET, .delegated_amount = 0})},
          receives()},
         "it changes the account " + lent.to_base58() + named},
        {"writes an account that names the wallet without changing it", SELL_SOL, 0,
         {paying_wallet, {mint, mint_account(WALLET, 100), mint_account(WALLET, 100)}, receives()}, ""},
    };
    expect_judged(cases);
}

TEST(OrderCheck, FindsTheMultisigsThatListTheWallet) {
    const auto multisig = [](uint8_t m, std::vector<Pubkey> signers, const Pubkey& program) {
        // The fixed size of an SPL multisig: three bytes for m, the number of signers and the
        // initialised flag, then eleven slots of 32 bytes, 3 + 11 × 32 = 355. A list longer than
        // eleven would write past the end. Unused slots stay zero, and the count at offset 1 says
        // how many to read.
        std::vector<uint8_t> data(355, 0);
        data[0] = m;
        data[1] = static_cast<uint8_t>(signers.size());
        data[2] = 1;
        for (size_t i = 0; i < signers.size(); ++i)
            put_key(data, 3 + i * 32, signers[i]);
        return AccountInfo{3'000'000, program, std::move(data), false, 0};
    };
    // Identical to a valid multisig that lists the wallet except for its initialised flag, cleared
    // below, so nothing but that flag can keep it out of the result.
    AccountInfo uninitialised = multisig(1, {WALLET, OTHER}, solana::spl_token_program_id());
    uninitialised.data[2] = 0;
    // The bytes are those of a valid multisig, but the owner is not a token program, so they carry
    // no signing rule and must be ignored.
    AccountInfo foreign = multisig(1, {WALLET}, OTHER);
    // Address i belongs to state i below, so the two lists must keep the same length and order.
    // Key 65 pairs with an account that does not exist, which must be passed over without shifting
    // the ones after it.
    const std::vector<Pubkey> keys = {key_of(60), key_of(61), key_of(62), key_of(63),
                                      key_of(64), key_of(65), key_of(66), key_of(67)};
    // An empty list of controlled keys is enough: a multisig is recognised from its owner and
    // layout alone. The check depends on that, since it has to find the multisigs before it knows
    // which keys are controlled.
    const auto state = [](const AccountInfo& account) { return account_state(account, std::span<const Pubkey>()); };
    const std::vector<std::optional<AccountState>> states = {
        state(multisig(1, {OTHER, WALLET}, solana::spl_token_program_id())),
        state(multisig(2, {OTHER, key_of(7)}, solana::spl_token_program_id())),
        state(multisig(2, {WALLET, OTHER, key_of(7)}, solana::token_2022_program_id())),
        state(uninitialised),
        state(foreign),
        std::nullopt,
        state(multisig(2, {WALLET, OTHER}, solana::spl_token_program_id())),
        state(multisig(2, {WALLET, OTHER, WALLET}, solana::token_2022_program_id())),
    };
    const ControlledMultisigs found = controlled_multisigs(WALLET, keys, states);
    // Four of the eight list the wallet. Key 61 is a valid multisig without it, and 63, 64 and 65
    // are uninitialised, foreign and missing. The result keeps the order of the input.
    EXPECT_EQ(found.listing, (std::vector<Pubkey>{key_of(60), key_of(62), key_of(66), key_of(67)}));
    // The others reach 1 of {OTHER, WALLET} and 2 of {WALLET, OTHER, 7} alone, but not 2 of
    // {WALLET, OTHER}, nor 2 of {WALLET, OTHER, WALLET}, where the wallet is listed twice.
    EXPECT_EQ(found.needing_wallet, (std::vector<Pubkey>{key_of(66), key_of(67)}));
    // The repeated signer must survive reading. Were the list reduced to distinct keys, {WALLET,
    // OTHER} would remain and the votes each key carries could no longer be counted.
    const auto read = read_multisig(multisig(2, {WALLET, OTHER, WALLET}, solana::spl_token_program_id()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->m, 2);
    EXPECT_EQ(read->signers, (std::vector<Pubkey>{WALLET, OTHER, WALLET}));
}

// Token-2022 mints in the program's layout: the base mint padded to 165 bytes, the account-type
// byte 1, then each extension as a u16 type, a u16 length and its value.
AccountInfo extended_mint(std::initializer_list<std::pair<uint16_t, uint16_t>> extensions) {
    // Byte 45 is the initialised flag, the one base field these tests need set. With an empty list
    // the mint stays at 82 bytes, which is how Token-2022 stores a mint without extensions.
    std::vector<uint8_t> data(82, 0);
    data[45] = 1;
    if (extensions.size() > 0) {
        // Bytes 82 to 164 become zero padding, so that the type byte falls at index 165 for mints
        // and token accounts alike and tells the two apart. The extensions must be appended after
        // it.
        data.resize(166, 0);
        data[165] = 1;
        for (const auto& [type, length] : extensions) {
            data.push_back(static_cast<uint8_t>(type));
            data.push_back(static_cast<uint8_t>(type >> 8));
            data.push_back(static_cast<uint8_t>(length));
            data.push_back(static_cast<uint8_t>(length >> 8));
            data.insert(data.end(), length, 0);
        }
    }
    return {1'000'000, solana::token_2022_program_id(), std::move(data), false, 0};
}

TEST(OrderCheck, SizesAStandardAccountOfAMint) {
    // A well-formed extended mint apart from its type byte, which now says token account. The size
    // alone cannot tell which it is, so this byte must be what decides.
    AccountInfo misnamed = extended_mint({{3, 32}});
    misnamed.data[165] = 2;
    // 120 bytes is more than a base mint's 82 and less than the 166 that an extended one needs to
    // hold its type byte, so it fits neither form.
    AccountInfo short_mint = extended_mint({});
    short_mint.data.resize(120);
    // The sums start at 165 + 1 + 4 = 170 for the base, the type byte and the immutable owner. The
    // withheld fee adds 4 + 8, the non-transferable marker 4, the hook's flag 4 + 1 and the
    // pausable marker 4, so all of them give 170 + 12 + 4 + 5 + 4 = 195. The lengths in the rows
    // are those of the mint's extensions and do not enter the sum.
    const std::pair<const char*, std::pair<AccountInfo, std::string>> cases[] = {
        {"classic", {mint_account(WALLET, 1), "165"}},
        {"Token-2022 without extensions: the immutable owner", {extended_mint({}), "170"}},
        {"a close authority asks nothing of accounts", {extended_mint({{3, 32}}), "170"}},
        {"transfer fee: the withheld amount", {extended_mint({{1, 108}}), "182"}},
        {"non-transferable: its marker, the immutable owner once", {extended_mint({{9, 0}}), "174"}},
        {"transfer hook: the transferring flag", {extended_mint({{14, 64}}), "175"}},
        {"pausable: its marker", {extended_mint({{26, 33}}), "174"}},
        {"all of them", {extended_mint({{1, 108}, {9, 0}, {14, 64}, {26, 33}, {3, 32}}), "195"}},
        {"an account's type byte", {misnamed, "is not a mint of a token program"}},
        {"between a mint and an extended one", {short_mint, "is not a mint of a token program"}},
        {"another program's", {system_account(1), "is not a mint of a token program"}},
    };
    for (const auto& [name, row] : cases) {
        SCOPED_TRACE(name);
        const auto size = standard_account_size(row.first);
        EXPECT_EQ(size ? std::to_string(size.value()) : size.error().message, row.second);
    }
}

TEST(OrderCheck, ReadsTokenAccountsOfBothProgramsOnly) {
    // Each account below is a copy of a valid one with few properties altered, so a wrong answer
    // points to the property that was misjudged.
    const AccountInfo classic = token_account({.amount = 42});
    // The classic program's base bytes under the Token-2022 owner. The size of 175 and the type
    // byte 2 make it valid there, while the same size under the classic owner is refused, since
    // classic token accounts are exactly 165 bytes.
    AccountInfo extended = classic;
    extended.owner = solana::token_2022_program_id();
    extended.data.resize(175, 0);
    extended.data[165] = 2;  // an account, with an extension after it
    AccountInfo mint_type = extended;
    mint_type.data[165] = 1;
    AccountInfo longer_classic = classic;
    longer_classic.data.resize(175, 0);
    // Keeps the type byte 2 at index 165 and grows to 355 bytes, the size of a multisig. In a
    // multisig that index lies inside a signer's key and may hold any value, so an account of this
    // size is never read as a token account.
    AccountInfo multisig = extended;
    multisig.data.resize(355, 0);
    AccountInfo uninitialised = classic;
    uninitialised.data[108] = 0;
    // The delegate's tag may be 0 or 1. Any other value means that the bytes are not a token
    // account, and the reader answers none rather than guess whether a delegate is there.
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
        // Stops the test here on a mismatch. For the accounts that are read, both layouts must
        // give the same mint, owner and amount, because the base fields sit at the same offsets.
        ASSERT_EQ(token.has_value(), row.second);
        if (token) {
            EXPECT_EQ(token->mint, MINT);
            EXPECT_EQ(token->owner, WALLET);
            EXPECT_EQ(token->amount, 42u);
        }
    }
}

// `program` is an index into the message's keys, not an id: 2 is the compute budget program and 3
// the ed25519 precompile in the test below. Neither needs accounts for what is tested here.
solana::CompiledInstruction budget(uint8_t program, std::vector<uint8_t> data) { return {program, {}, std::move(data)}; }

TEST(OrderCheck, BoundsTheNetworkFeeFromTheMessage) {
    const Pubkey compute_budget = Pubkey::parse("ComputeBudget111111111111111111111111111111").value();
    const Pubkey ed25519 = Pubkey::parse("Ed25519SigVerify111111111111111111111111111").value();
    solana::VersionedMessage message;
    // The first number is the count of required signatures, and two of them at 5,000 lamports give
    // the 10,000 found in most rows.
    message.header = {2, 0, 2};
    message.static_account_keys = {WALLET, OTHER, compute_budget, ed25519};
    // Tag 2 sets the compute-unit limit, followed by a four-byte number with the low byte first:
    // 0x00030d40 is 200,000. Tag 3, used below, sets the price and takes eight bytes.
    const std::vector<uint8_t> limit_200k = {2, 0x40, 0x0d, 0x03, 0x00};             // 200,000 units
    const std::vector<uint8_t> price_1001 = {3, 0xe9, 0x03, 0, 0, 0, 0, 0, 0};        // 1,001 micro-lamports
    const std::vector<uint8_t> price_max = {3, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    // 4,294,967,295 units, which must be cut to 1,400,000 before multiplying. At 1,001
    // micro-lamports that is 1,401.4 lamports, rounded up to 1,402.
    const std::vector<uint8_t> limit_max = {2, 0xff, 0xff, 0xff, 0xff};
    const std::vector<uint8_t> price_million = {3, 0x40, 0x42, 0x0f, 0, 0, 0, 0, 0};  // one lamport a unit
    // Index 4 is the System program, appended to the message's keys further down, and index 5
    // after it is a program that is not built in. Swapping those two appends would exchange the
    // default limits that the rows expect.
    const solana::CompiledInstruction system_call{4, {0}, {2, 0, 0, 0}};
    const solana::CompiledInstruction program_call{5, {0}, {}};
    struct Case {
        const char* name;
        std::vector<solana::CompiledInstruction> instructions;
        uint64_t signatures;
        uint64_t priority;
    };
    // The fee is price times limit in micro-lamports, divided by a million and rounded up: 200,000
    // × 1,001 gives 200.2, so 201. The largest price with the largest limit does not fit in 64
    // bits and must stop at the greatest value instead of wrapping to a small fee. The
    // precompile's first data byte counts its signatures, two here, so four are charged: 20,000.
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
    // Must happen before the loop, which computes the fee from these keys. Setting the price is
    // itself an instruction of a built-in program, so a message with nothing else has a default
    // limit of 3,000 units: 3,000 × 1,001 gives 3.003 lamports, charged as 4.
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
    // The ceiling itself is still accepted and one lamport more is refused. Only the priority part
    // is compared: with 5,000 for signatures, the accepted fee just before totals 10,005,000,
    // above the ceiling of 10,000,000.
    const auto above = check_priority_fee({5'000, 10'000'001}, 10'000'000);
    ASSERT_FALSE(above);
    EXPECT_EQ(above.error().message, "its priority fee of 10000001 lamports is above the ceiling of 10000000 lamports "
                                     "(PELMOR_MAX_PRIORITY_FEE_LAMPORTS)");
}

TEST(OrderCheck, RefusesATransactionThatOutlivesItsBlockhash) {
    solana::VersionedMessage message;
    message.header = {1, 0, 1};
    message.static_account_keys = {WALLET, key_of(41), solana::system_program_id()};
    // Program index 2 is the System program, and the four data bytes are instruction 4, advancing
    // a nonce. The accounts are the nonce account at 1 and its authority, the wallet, at 0.
    const solana::CompiledInstruction advance{2, {1, 0}, {4, 0, 0, 0}};
    const solana::CompiledInstruction transfer{2, {0, 1}, {2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}};
    // The same data sent to a different program. The number 4 means advancing a nonce only to the
    // System program, so the program must be looked at together with the data.
    const solana::CompiledInstruction other_program{1, {0}, {4, 0, 0, 0}};
    const std::string durable = "it uses a durable nonce, so it would stay valid after its blockhash expires";
    // The runtime treats a nonce as durable only when its advance is the first instruction, so the
    // same advance in second place is accepted. A further byte after the four of the tag changes
    // nothing, since the tag alone selects the instruction. A message without instructions has
    // nothing to inspect and passes.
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
    // A lookup table has 56 bytes of header and then its addresses, 32 bytes each, so the three
    // start at 56, 88 and 120. Tag 1 in the first four bytes marks an initialised table.
    std::vector<uint8_t> data(56 + 3 * 32, 0);
    put_u32(data, 0, 1);
    put_key(data, 56, key_of(20));
    put_key(data, 88, key_of(21));
    put_key(data, 120, key_of(22));
    const AccountInfo table{1, address_lookup_table_program_id(), data, false, 0};
    const Pubkey table_key = key_of(30);
    // Indices into the table, writable ones first. They are out of order on purpose, so that an
    // answer in the table's order, 20 before 22, would fail. The order matters because the
    // message's instructions count through the loaded addresses in just this sequence.
    const solana::AddressTableLookup lookup{table_key, {2, 0}, {1}};

    const auto loaded = loaded_addresses(lookup, table);
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(loaded->writable, (std::vector<Pubkey>{key_of(22), key_of(20)}));
    EXPECT_EQ(loaded->readonly, (std::vector<Pubkey>{key_of(21)}));

    AccountInfo foreign = table;
    foreign.owner = OTHER;
    // One byte too many leaves 97 bytes of addresses, which is no multiple of 32, so the account
    // cannot be a table with a whole number of entries.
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
    // The table holds three addresses, 0 to 2, so 3 is the first index past the end. It must fail,
    // because dropping it would shift the addresses loaded after it and give later instructions
    // the wrong accounts.
    const auto beyond = loaded_addresses({table_key, {3}, {}}, table);
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.error().message, "its address lookup table " + name + " holds no address 3");

    // A fee payer, the wallet as read-only signer, a writable and a read-only account.
    solana::VersionedMessage message;
    // Two signers, the second of them read-only, and one read-only account among the rest. Keys 0
    // and 2 are therefore writable and keys 1 and 3 are not.
    message.header = {2, 1, 1};
    message.static_account_keys = {OTHER, WALLET, key_of(23), solana::system_program_id()};
    // OTHER is also the fee payer among the static keys, so it must not appear a second time in
    // the result.
    const std::vector<Pubkey> from_tables = {key_of(22), OTHER};
    // The wallet comes first although this message holds it read-only: its account must be among
    // the compared ones whatever the message says, or the changes could not be judged.
    const std::vector<Pubkey> compared = accounts_to_compare(message, from_tables, WALLET);
    EXPECT_EQ(compared, (std::vector<Pubkey>{WALLET, OTHER, key_of(23), key_of(22)}));
    // Every account, the read-only ones it names or loads after the compared ones.
    const std::vector<Pubkey> readonly_loaded = {key_of(21), key_of(23)};
    // Key 23 is loaded as read-only here but is already among the compared accounts, so it keeps
    // its place there. The compared accounts stay in front in their order, which lets a caller
    // treat the start of this list as the ones to compare.
    EXPECT_EQ(accounts_named(message, compared, readonly_loaded),
              (std::vector<Pubkey>{WALLET, OTHER, key_of(23), key_of(22), solana::system_program_id(), key_of(21)}));
}

TEST(OrderCheck, TakesTheTradeAskedForWhereTheOrderKeepsToIt) {
    const std::string wallet = WALLET.to_base58();
    const std::string mint = MINT.to_base58();
    const std::string out = OUT.to_base58();
    // An order that keeps to its own slippage: 100 basis points of 1,000 is 10, so the least
    // output is 990.
    const OrderTerms order{{MINT, 10'000'000}, OUT, 1'000, 990, 100};
    struct Case {
        AskedOrder asked;
        std::string expected;
        // Stands last with a default so that most rows can omit it. At 300 it is well above the
        // order's 100, and the setting does not interfere with rows about other terms.
        uint64_t max_slippage = 300;
    };
    // The order's slippage of 100 is held against one limit. If the request named one, that is the
    // limit: 100 passes and 50 does not, even where the setting is lower. If it named none, the
    // setting is the limit, so 300 passes and 50 does not. A wallet text of 90 characters is
    // reported by its length and not repeated in the message.
    const Case cases[] = {
        {{wallet, mint, out, 10'000'000, std::nullopt}, ""},
        {{wallet, mint, out, 10'000'000, 100}, ""},
        {{wallet, mint, out, 4'990'000'000, std::nullopt}, "its inAmount 10000000 is not the amount asked for, 4990000000"},
        {{wallet, SECOND_MINT.to_base58(), out, 10'000'000, std::nullopt},
         "its inputMint " + mint + " is not the mint asked for, " + SECOND_MINT.to_base58()},
        {{wallet, mint, SECOND_MINT.to_base58(), 10'000'000, std::nullopt},
         "its outputMint " + out + " is not the mint asked for, " + SECOND_MINT.to_base58()},
        {{wallet, mint, out, 10'000'000, 50}, "its slippageBps 100 is above the slippage asked for, 50"},
        {{OTHER.to_base58(), mint, out, 10'000'000, std::nullopt},
         "it was asked for the wallet \"" + OTHER.to_base58() + "\", not for " + wallet},
        {{wallet, "USDC", out, 10'000'000, std::nullopt}, "the inputMint asked for, \"USDC\", is not a public key"},
        {{wallet, mint, "USDC", 10'000'000, std::nullopt}, "the outputMint asked for, \"USDC\", is not a public key"},
        {{std::string(90, 'x'), mint, out, 10'000'000, std::nullopt}, "it was asked for the wallet (90 characters), not for " + wallet},
        // Asked without a slippage, the order's may be at most the setting's (50 in this test).
        {{wallet, mint, out, 10'000'000, std::nullopt},
         "its slippageBps 100 is above 50, the most an order may carry when no slippage was asked for "
         "(PELMOR_MAX_SLIPPAGE_BPS)",
         50},
        // A slippage asked for is bounded by what was asked, not by the setting.
        {{wallet, mint, out, 10'000'000, 100}, "", 50},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.expected);
        const auto trade = asked_trade(order, row.asked, WALLET, row.max_slippage);
        EXPECT_EQ(trade ? std::string() : trade.error().message, row.expected);
        // What comes back joins both sides: the mints and the input that were asked for, and the
        // order's least output of 990, not its expected output of 1,000. That is the figure the
        // delivered amount is later held to.
        if (trade) {
            EXPECT_EQ(trade->input.mint, MINT);
            EXPECT_EQ(trade->input.amount, 10'000'000u);
            EXPECT_EQ(trade->output_mint, OUT);
            EXPECT_EQ(trade->min_output, 990u);
        }
    }
}

TEST(OrderCheck, KeepsOfAnAccountWhatTheCheckNeeds) {
    const Pubkey wallet_only[] = {WALLET};
    const Pubkey with_multisig[] = {WALLET, MULTISIG};
    const Pubkey others[] = {OTHER};
    // Five MiB, the scale of an order book, filled with a byte that matches none of the keys. It
    // shows that the whole of a large account is searched and that its size is kept while nothing
    // is read as a token account.
    AccountInfo order_book{1'000, OTHER, std::vector<uint8_t>(5 * 1024 * 1024, 7), false, 0};
    const AccountState plain = account_state(order_book, with_multisig);
    EXPECT_EQ(plain.data_size, 5u * 1024 * 1024);
    EXPECT_FALSE(plain.names);
    EXPECT_FALSE(plain.token);
    // A controlled key anywhere in the data, aligned or not, the wallet's first.
    put_key(order_book.data, 3 * 1024 * 1024 + 5, MULTISIG);
    // The key starts at an offset that is no multiple of 8 or 32, so a search that steps by whole
    // keys would miss it. The same data searched for the wallet alone names nobody.
    EXPECT_EQ(account_state(order_book, with_multisig).names, MULTISIG);
    EXPECT_FALSE(account_state(order_book, wallet_only).names);
    // The wallet's key goes in after the multisig's, at a higher offset, and is still the one
    // reported. The order of the controlled keys decides, not their place in the data.
    put_key(order_book.data, 4 * 1024 * 1024 + 3, WALLET);
    const AccountState naming = account_state(order_book, with_multisig);
    EXPECT_EQ(naming.names, WALLET);
    EXPECT_FALSE(naming.same_as(plain));
    // The two states come from the same account searched for different keys, so they differ in
    // `names`. same_as must ignore that field, since it says what was looked for and not what the
    // account is.
    EXPECT_TRUE(naming.same_as(account_state(order_book, others)));
    EXPECT_FALSE(account_state(order_book, others).names);

    // A token account's balance and withheld fees are no part of the rest of its data.
    const auto rest = [&](const AccountInfo& account) { return account_state(account, wallet_only).token_rest_digest; };
    // Room for the base account, the type byte and the 12 bytes of the withheld-fee extension,
    // which ends at 178. The last four bytes stay zero and read as unused space.
    AccountInfo withheld = token_account({.amount = 5, .size = 182});
    // Extension type 2 with length 8, both with the low byte first. Placed at 166, it puts the
    // withheld amount at bytes 170 to 177.
    const std::vector<uint8_t> fee_amount = {2, 0, 8, 0};
    std::ranges::copy(fee_amount, withheld.data.begin() + 166);
    AccountInfo more_withheld = withheld;
    // Changes the lowest byte of the withheld amount, and the line after it changes the balance
    // from 5 to 7. Both differ between the two accounts, and their digests must still be equal.
    more_withheld.data[170] = 9;
    put_u64(more_withheld.data, 64, 7);
    EXPECT_EQ(rest(withheld), rest(more_withheld));
    AccountInfo delegated = withheld;
    // Changes a single field that is neither balance, freeze nor withheld fee. The digest must
    // notice it, which shows that leaving some bytes out does not leave out their neighbours.
    put_u32(delegated.data, 72, 1);
    EXPECT_NE(rest(withheld), rest(delegated));
}

TEST(OrderCheck, ReadsTheOrdersTerms) {
    const std::string mint = MINT.to_base58();
    const std::string out = OUT.to_base58();
    struct Case {
        const char* name;
        UltraOrderFull order;
        std::string expected;
    };
    // Builds an order that is accepted as it stands and lets each row change what it tests, so a
    // refusal can only come from that change.
    const auto order = [&](auto&& change) {
        UltraOrderFull full;
        full.inputMint = mint;
        // The greatest 64-bit amount. It must come through the text exactly, and a row that raises
        // it by one must be refused rather than wrapped to 0.
        full.inAmount = "18446744073709551615";
        full.outputMint = out;
        full.outAmount = "1000";
        full.otherAmountThreshold = "990";
        full.slippageBps = 100;
        full.swapMode = "ExactIn";
        change(full);
        return full;
    };
    // The least threshold follows from the order itself: 1,000 less 100 basis points is 990, so
    // 989 is refused and 1,000 is fine. A missing slippage counts as 0 and raises the least to
    // 1,000. A slippage of 10,000 allows a threshold of 0 by that sum, which is why promising
    // nothing needs a refusal of its own. Amounts must be plain digits: signs, exponents and
    // fractions are refused.
    const Case cases[] = {
        {"an order for the whole of its input", order([](auto&) {}), ""},
        {"no swap mode named", order([](auto& o) { o.swapMode.reset(); }), ""},
        {"a threshold above the least", order([](auto& o) { o.otherAmountThreshold = "1000"; }), ""},
        {"no input mint", order([](auto& o) { o.inputMint.reset(); }), "the order names no inputMint and inAmount"},
        {"no input amount", order([](auto& o) { o.inAmount.reset(); }), "the order names no inputMint and inAmount"},
        {"an input mint that is no key", order([](auto& o) { o.inputMint = "So1"; }),
         "the order's inputMint is not a public key"},
        {"an input amount beyond 64 bits", order([](auto& o) { o.inAmount = "18446744073709551616"; }),
         "the order's inAmount is not an amount"},
        {"a negative input amount", order([](auto& o) { o.inAmount = "-5"; }), "the order's inAmount is not an amount"},
        {"an input amount with a sign", order([](auto& o) { o.inAmount = "+5"; }), "the order's inAmount is not an amount"},
        {"an input amount with an exponent", order([](auto& o) { o.inAmount = "1e3"; }),
         "the order's inAmount is not an amount"},
        {"an empty input amount", order([](auto& o) { o.inAmount = ""; }), "the order's inAmount is not an amount"},
        {"exact out", order([](auto& o) { o.swapMode = "ExactOut"; }), "its swapMode \"ExactOut\" is not ExactIn"},
        {"no output mint", order([](auto& o) { o.outputMint.reset(); }),
         "the order names no outputMint and otherAmountThreshold"},
        {"no threshold", order([](auto& o) { o.otherAmountThreshold.reset(); }),
         "the order names no outputMint and otherAmountThreshold"},
        {"an output mint that is no key", order([](auto& o) { o.outputMint = "USDC"; }),
         "the order's outputMint is not a public key"},
        {"no output amount", order([](auto& o) { o.outAmount.reset(); }), "the order's outAmount is not an amount"},
        {"a threshold with a fraction", order([](auto& o) { o.otherAmountThreshold = "0.99"; }),
         "the order's otherAmountThreshold is not an amount"},
        {"a threshold below its slippage", order([](auto& o) { o.otherAmountThreshold = "989"; }),
         "its otherAmountThreshold 989 is below what its outAmount 1000 and slippageBps 100 allow, 990"},
        {"a threshold below the output without a slippage",
         order([](auto& o) { o.slippageBps.reset(); }),
         "its otherAmountThreshold 990 is below what its outAmount 1000 and slippageBps 0 allow, 1000"},
        {"a slippage beyond the whole", order([](auto& o) { o.slippageBps = 10'001; }),
         "its slippageBps 10001 is more than the whole output"},
        {"nothing promised", order([](auto& o) { o.slippageBps = 10'000; o.otherAmountThreshold = "0"; }),
         "it promises no output: its otherAmountThreshold is 0"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto terms = order_terms(row.order);
        EXPECT_EQ(terms ? std::string() : terms.error().message, row.expected);
        if (terms) {
            EXPECT_EQ(terms->input.mint, MINT);
            EXPECT_EQ(terms->input.amount, 18'446'744'073'709'551'615ull);
            EXPECT_EQ(terms->output_mint, OUT);
        }
    }
}

}  // namespace
}  // namespace pelmor::ultra
