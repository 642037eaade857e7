/*
 * Turns a pool plan into a single signed transaction. The plan is first checked against the
 * signer, then its steps are walked in order into one shared instruction list, and that list is
 * sent once at the end. Account creation and wrapping append to the list during the walk, while
 * creating, seeding and cleaning up are only remembered: the first two merge into one initialize
 * instruction, and the clean-up must follow it. Errors leave through TRY at the point where they
 * occur, so the send is reached only when every earlier stage succeeded.
 */
#include "domains/pool/providers/raydium_cpmm.h"

#include <algorithm>
#include <set>

#include "core/text.h"
#include "domains/pool/errors.h"
#include "domains/pool/providers/raydium_cpmm_accounts.h"
#include "domains/pool/providers/raydium_cpmm_instructions.h"
#include "platform/solana/send.h"
#include "platform/solana/transaction.h"

namespace pelmor::pool {
namespace {

using solana::Pubkey;

// Planning accepts "SOL" as a token's mint for native SOL (it wraps that side); on chain the pool
// and the owner's accounts hold the wrapped-SOL mint, so that is what the text stands for here.
// The comparison is exact, as planning's is: any other text is parsed as a key and keeps its error.
Result<Pubkey, PoolError> parse_labeled_mint(std::string_view text, std::string_view label) {
    return parse_labeled_pubkey(text == "SOL" ? solana::NATIVE_MINT_ADDRESS : text, label);
}

// The last step seen of each kind that takes effect after the walk.
struct KeptSteps {
    std::optional<CreatePoolStep> create_pool;
    std::optional<SeedLiquidityStep> seed_liquidity;
    std::optional<CleanupWsolStep> cleanup_wsol;
};

// Has to run before walk_steps, which passes over a kind it does not handle without an error. The
// set sorts the names and drops repeats, so a plan with two init_pool steps names the kind once in
// the message.
Status<PoolError> refuse_unsupported_steps(const PoolPlan& plan) {
    std::set<std::string_view> kinds;
    for (const PoolStep& step : plan.steps) {
        if (std::holds_alternative<InitPoolStep>(step))
            kinds.insert(step_kind(step));
    }
    if (kinds.empty())
        return {};
    std::string list;
    for (std::string_view kind : kinds) {
        if (!list.empty())
            list += ", ";
        list += kind;
    }
    return fail(PoolError::internal("raydium_cpmm execute blocked: plan contains steps not implemented yet: " + list));
}

// Every owner the plan names must be the signer: the plan text comes back from the page, and a
// plan for another wallet would otherwise create accounts, wrap SOL and seed a pool for an owner
// the signer does not control. Checked before any request.
Status<PoolError> require_signer_owners(const PoolPlan& plan, const Pubkey& intent_owner, const Pubkey& signer) {
    // Compares parsed keys rather than text, so white space around an address that parsing trims
    // away does not count as a difference.
    auto check = [&](const Pubkey& owner, std::string_view label) -> Status<PoolError> {
        if (owner != signer)
            return fail(PoolError::internal("raydium_cpmm: " + std::string(label) + " " + owner.to_base58() +
                                            " is not the signing wallet " + signer.to_base58()));
        return {};
    };
    // The intent's owner is checked before the steps, so when several owners are wrong the message
    // names this one.
    TRY(check(intent_owner, "intent.owner.pubkey"));
    for (const PoolStep& step : plan.steps) {
        const std::string_view kind = step_kind(step);
        // The requires test is decided per record type at compile time: a record with an owner
        // field yields a pointer to it, any other yields null and is skipped. A new step type with
        // such a field is therefore checked without a change here. The pointer refers into the
        // plan, which outlives the loop.
        const std::string* owner = std::visit(
            [](const auto& record) -> const std::string* {
                if constexpr (requires { record.owner; })
                    return &record.owner;
                else
                    return nullptr;
            },
            step);
        if (owner == nullptr)
            continue;
        // The label names the step in the error, for example "wrap_sol.owner".
        const std::string label = std::string(kind) + ".owner";
        const Pubkey owner_key = TRY(parse_labeled_pubkey(*owner, label));
        TRY(check(owner_key, label));
    }
    return {};
}

// Appends at most one instruction, in which the signer pays for the account and the step's owner
// holds it.
Status<PoolError> ensure_ata(const command::AppHandle& app, const solana::RpcClient& client, const Pubkey& signer,
                             const EnsureAtaStep& step, std::vector<solana::Instruction>& instructions) {
    emit_pool_progress(app, "ensure_ata", "Ensuring ATA");
    const Pubkey owner = TRY(parse_labeled_pubkey(step.owner, "ensure_ata.owner"));
    // Owner and mint are parsed before the early returns below, so a malformed key is an error
    // even for an account marked as existing.
    const Pubkey mint = TRY(parse_labeled_mint(step.token.mint, "ensure_ata.mint"));
    const Pubkey& program = solana::token_program_id(step.token.program);
    // The token program is part of the derivation: the same owner and mint under another token
    // program give another address.
    const Pubkey ata = solana::associated_token::address(owner, mint, program);
    // Only an explicit true skips the lookup; any other state of the field asks the chain.
    if (step.exists == true)
        return {};
    // A failed lookup counts as missing: the creation is idempotent.
    auto account = client.get_account_info(ata);
    // Two layers are tested: the request must have succeeded, and its answer must hold an account.
    if (account && account.value())
        return {};
    // The idempotent form also succeeds when the account has appeared between the lookup and the
    // send; a plain creation would then fail the whole transaction.
    instructions.push_back(solana::associated_token::create_idempotent(signer, ata, owner, mint, program));
    return {};
}

// Adds the transfer and the sync for the owner's wrapped-SOL account, whose address is derived
// here instead of being read from the step. No creation is added, so a missing account has to be
// created by an ensure_ata step placed earlier in the plan.
Status<PoolError> wrap_sol(const command::AppHandle& app, const Pubkey& signer, const WrapSolStep& step,
                           std::vector<solana::Instruction>& instructions) {
    emit_pool_progress(app, "wrap_sol", "Preparing WSOL wrap");
    // A zero amount adds no instruction and returns before the owner is parsed.
    if (step.lamports == 0)
        return {};
    const Pubkey owner = TRY(parse_labeled_pubkey(step.owner, "wrap_sol.owner"));
    const Pubkey& wsol_mint = solana::native_mint_id();
    const Pubkey& program = solana::spl_token_program_id();
    const Pubkey account = solana::associated_token::address(owner, wsol_mint, program);
    emit_pool_progress(app, "wrap_sol",
                       "Wrapping " + std::to_string(step.lamports) + " lamports into " + account.to_base58());
    // The helper takes base58 text and parses it again. It returns two instructions whose order
    // matters, so they are appended as they come.
    auto wrap = TRY(wrap_sol_ixs(signer.to_base58(), account.to_base58(), program.to_base58(), step.lamports));
    std::ranges::move(wrap, std::back_inserter(instructions));
    return {};
}

// Instructions are appended in plan order, which is what puts account creation ahead of wrapping.
// Steps ensure_ata, ensure_ata, wrap_sol with both accounts missing and a nonzero amount give four
// instructions: two creations, a transfer and a sync.
Status<PoolError> walk_steps(const command::AppHandle& app, const solana::RpcClient& client, const Pubkey& signer,
                             const PoolPlan& plan, std::vector<solana::Instruction>& instructions, KeptSteps& kept) {
    for (const PoolStep& step : plan.steps) {
        if (const auto* ensure = std::get_if<EnsureAtaStep>(&step)) {
            TRY(ensure_ata(app, client, signer, *ensure, instructions));
        } else if (const auto* wrap = std::get_if<WrapSolStep>(&step)) {
            TRY(wrap_sol(app, signer, *wrap, instructions));
        } else if (const auto* create = std::get_if<CreatePoolStep>(&step)) {
            emit_pool_progress(app, "create_pool", "Preparing Raydium CPMM initialize (create+seed)");
            kept.create_pool = *create;
        } else if (const auto* seed = std::get_if<SeedLiquidityStep>(&step)) {
            kept.seed_liquidity = *seed;
        } else if (const auto* cleanup = std::get_if<CleanupWsolStep>(&step)) {
            kept.cleanup_wsol = *cleanup;
        }
        // init_pool steps were refused before the walk.
    }
    return {};
}

// The pool instruction, when the plan both creates and seeds a pool.
Result<std::optional<CpmmInitialize>, PoolError> pool_instruction(const command::AppHandle& app,
                                                                  const solana::RpcClient& client,
                                                                  const Pubkey& signer, const Pubkey& plan_owner,
                                                                  const KeptSteps& kept) {
    // Neither step means there is no pool to create, which is a valid plan and gives an empty
    // optional. Just one of the two is an error, because initialize needs the pair from
    // create_pool and the amounts from seed_liquidity. Both checks come before the account
    // lookups, so an incomplete plan costs no requests here.
    if (!kept.create_pool && !kept.seed_liquidity)
        return std::optional<CpmmInitialize>();
    if (!kept.seed_liquidity)
        return fail(PoolError::internal("raydium_cpmm: missing seed_liquidity step for initialize"));
    if (!kept.create_pool)
        return fail(PoolError::internal("raydium_cpmm: missing create_pool step for initialize"));
    const CpmmAccounts accounts = TRY(resolve_cpmm_accounts(client));
    emit_pool_progress(app, "derive", "Deriving Raydium CPMM PDAs and accounts");
    const PoolPair& pair = kept.create_pool->pair;
    // Mint and token program come from the creation step, the raw amount from the seeding step,
    // matched by side. A pair.a with mint "SOL" and amount_a.raw 2000000000 becomes a deposit of
    // 2000000000 of the wrapped-SOL mint.
    const CpmmDeposit a{TRY(parse_labeled_mint(pair.a.mint, "pair.a.mint")), pair.a.program,
                        kept.seed_liquidity->amount_a.raw};
    const CpmmDeposit b{TRY(parse_labeled_mint(pair.b.mint, "pair.b.mint")), pair.b.program,
                        kept.seed_liquidity->amount_b.raw};
    // The deposits are passed in plan order; the builder sorts them by mint itself.
    CpmmInitialize initialize = TRY(build_cpmm_initialize(accounts, signer, plan_owner, a, b));
    emit_pool_progress(app, "build_ix", "Building Raydium CPMM initialize instruction");
    return std::optional<CpmmInitialize>(std::move(initialize));
}

// Takes the account from the step when it names one and derives it otherwise. Plans leave the
// field as empty text, so the derived address is the usual route.
Result<solana::Instruction, PoolError> cleanup_instruction(const command::AppHandle& app, const Pubkey& signer,
                                                          const CleanupWsolStep& step) {
    emit_pool_progress(app, "cleanup_wsol", "Closing WSOL ATA");
    const Pubkey owner = TRY(parse_labeled_pubkey(step.owner, "cleanup_wsol.owner"));
    Pubkey account;
    if (!is_blank(step.wsol_ata)) {
        account = TRY(parse_labeled_pubkey(step.wsol_ata, "cleanup_wsol.wsol_ata"));
    } else {
        const Pubkey& wsol_mint = solana::native_mint_id();
        // Must be the same derivation as in wrap_sol, or the instruction would close a different
        // account from the one that was funded.
        account = solana::associated_token::address(owner, wsol_mint, solana::spl_token_program_id());
    }
    return close_wsol_account_ix(signer.to_base58(), account.to_base58(), solana::spl_token_program_id().to_base58());
}

}  // namespace

void emit_pool_progress(const command::AppHandle& app, std::string_view stage, std::string_view message) {
    OrderedJson payload = OrderedJson::object();
    payload["stage"] = stage;
    payload["message"] = message;
    app.emit("pool-progress", payload);
}

Result<PoolExecuteResult, PoolError> execute_raydium_cpmm(const command::AppHandle& app,
                                                          const solana::RpcClient& client, solana::Keypair signer,
                                                          PoolPlan plan, const solana::SendHooks& hooks) {
    // Checked before the first event, so a plan for another provider reports no stage at all.
    if (plan.intent.provider != PoolProvider::RaydiumCpmm)
        return fail(PoolError::internal("raydium_cpmm executor called with provider " +
                                        std::string(provider_type_name(plan.intent.provider))));
    emit_pool_progress(app, "start", "Raydium CPMM execute started");
    const Pubkey plan_owner = TRY(parse_labeled_pubkey(plan.intent.owner.pubkey, "intent.owner.pubkey"));
    TRY(refuse_unsupported_steps(plan));
    // The later stages mix the signer's key and the plan's owner freely, as payer, creator and
    // account holder; they rely on this check having made the two equal.
    TRY(require_signer_owners(plan, plan_owner, signer.pubkey()));

    emit_pool_progress(app, "collect", "Collecting steps and building instructions");
    std::vector<solana::Instruction> instructions;
    KeptSteps kept;
    TRY(walk_steps(app, client, signer.pubkey(), plan, instructions, kept));

    // Both stay unset when the plan creates no pool, for example when it only ensures accounts.
    std::optional<std::string> pool_address;
    std::optional<std::string> lp_mint;
    // Called after the walk so that initialize lands behind the account creations and the wrap: it
    // takes its deposits from those accounts.
    auto initialize = TRY(pool_instruction(app, client, signer.pubkey(), plan_owner, kept));
    if (initialize) {
        instructions.push_back(std::move(initialize->instruction));
        pool_address = initialize->pool_state.to_base58();
        lp_mint = initialize->lp_mint.to_base58();
    }
    // Has to be the last instruction, since initialize still draws on the wrapped SOL and a closed
    // account could not supply it. All instructions share one transaction, so if any fails, none
    // takes effect.
    if (kept.cleanup_wsol)
        instructions.push_back(TRY(cleanup_instruction(app, signer.pubkey(), *kept.cleanup_wsol)));

    return send_pool_transaction(app, client, signer, instructions, plan.plan_id, std::move(pool_address),
                                 std::move(lp_mint), hooks);
}

Result<PoolExecuteResult, PoolError> send_pool_transaction(const command::AppHandle& app,
                                                           const solana::RpcClient& client,
                                                           const solana::Keypair& signer,
                                                           std::span<const solana::Instruction> instructions,
                                                           const std::string& plan_id,
                                                           std::optional<std::string> pool_address,
                                                           std::optional<std::string> lp_mint,
                                                           const solana::SendHooks& kept) {
    PoolExecuteResult result;
    result.op_id = "raydium_cpmm:" + plan_id;
    result.pool_address = std::move(pool_address);
    result.lp_mint = std::move(lp_mint);
    // With no instructions, for example when all accounts exist and no pool is planned, the call
    // still succeeds and reports "done", with no signature in the result.
    if (!instructions.empty()) {
        const solana::Keypair* signers[] = {&signer};
        // Copied because the caller's hooks are const and the stage report has to be set on them.
        // The lambda holds app by reference, which is fine as the copy is gone when this function
        // returns.
        solana::SendHooks hooks = kept;
        hooks.sending = [&app](const solana::Sending&) { emit_pool_progress(app, "send", "Sending transaction"); };
        auto signature = solana::sign_and_send(client, instructions, signers, solana::SendTexts{}, hooks);
        if (!signature) {
            // The error is moved out of the result first; its outcome travels on next to the text,
            // so the caller gets both.
            solana::SendError error = std::move(signature).error();
            return fail(PoolError::send_failed(std::move(error.message), error.outcome));
        }
        result.signatures.push_back(signature.value().to_base58());
        emit_pool_progress(app, "confirmed", "Transaction confirmed");
    }
    emit_pool_progress(app, "done", "Pool execute finished");
    return result;
}

}  // namespace pelmor::pool
