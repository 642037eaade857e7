/*
 * Turns an order's text fields into checked addresses and amounts, then holds them against the
 * request the order was meant to answer. order_terms tests the order against itself: its threshold
 * must fit its own output amount and slippage. Its result goes to asked_trade, which compares
 * mints, input amount and slippage with the request and builds the trade. asked_trade copies the
 * least output without looking at it again, so it depends on order_terms having refused a low or
 * zero threshold first.
 */
#include "domains/ultra/order_terms.h"

#include <charconv>

#include "core/text.h"

namespace pelmor::ultra {
namespace {

using solana::Pubkey;

constexpr uint64_t WHOLE_BPS = 10'000;

// Decimal digits of an unsigned 64-bit value: no sign, no exponent, nothing around them.
std::optional<uint64_t> read_amount(const std::string& text) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so the end must be compared too:
    // "12x" would otherwise read as 12. A value beyond 64 bits sets the error. The empty test
    // comes before front(), which needs at least one character. Leading zeros pass, so "007" is 7.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || text.front() == '+' ||
        text.front() == '-')
        return std::nullopt;
    return value;
}

Result<uint64_t> order_amount(const std::optional<std::string>& text, std::string_view member) {
    // An absent member and a malformed one both end up empty here and give the same failure, so
    // callers need not test for presence first.
    const auto amount = text ? read_amount(*text) : std::nullopt;
    if (!amount)
        return fail_text("the order's " + std::string(member) + " is not an amount");
    return *amount;
}

}  // namespace

Result<OrderTerms> order_terms(const UltraOrderFull& order) {
    if (!order.inputMint || !order.inAmount)
        return fail_text("the order names no inputMint and inAmount");
    auto input_mint = Pubkey::parse(*order.inputMint);
    if (!input_mint)
        return fail_text("the order's inputMint is not a public key");
    OrderTerms terms;
    terms.input = {input_mint.value(), TRY(order_amount(order.inAmount, "inAmount"))};
    // This comes before the threshold is read, because the checks below take the threshold as a
    // least output. An order without a swapMode passes.
    if (order.swapMode && *order.swapMode != "ExactIn")
        return fail_text("its swapMode " + shown_value(*order.swapMode, Quote::Double) + " is not ExactIn");
    if (!order.outputMint || !order.otherAmountThreshold)
        return fail_text("the order names no outputMint and otherAmountThreshold");
    auto output_mint = Pubkey::parse(*order.outputMint);
    if (!output_mint)
        return fail_text("the order's outputMint is not a public key");
    terms.output_mint = output_mint.value();
    terms.out_amount = TRY(order_amount(order.outAmount, "outAmount"));
    terms.min_output = TRY(order_amount(order.otherAmountThreshold, "otherAmountThreshold"));
    // With no slippage named, 0 makes the floor below equal to outAmount, so such an order must
    // promise its whole output.
    terms.slippage_bps = order.slippageBps.value_or(0);
    // Keeps the subtraction below from wrapping around: the slippage may reach 10000 but not pass
    // it.
    if (terms.slippage_bps > WHOLE_BPS)
        return fail_text("its slippageBps " + std::to_string(terms.slippage_bps) + " is more than the whole output");
    // The product can exceed 64 bits, hence the 128-bit step; the quotient is never above
    // out_amount, so it fits again. Division rounds down: an outAmount of 145 at 50 bps gives 145
    // * 9950 / 10000 = 144, so a threshold of 144 passes and 143 is refused.
    const auto floor = static_cast<uint64_t>(static_cast<unsigned __int128>(terms.out_amount) *
                                             (WHOLE_BPS - terms.slippage_bps) / WHOLE_BPS);
    if (terms.min_output < floor)
        return fail_text("its otherAmountThreshold " + std::to_string(terms.min_output) +
                         " is below what its outAmount " + std::to_string(terms.out_amount) + " and slippageBps " +
                         std::to_string(terms.slippage_bps) + " allow, " + std::to_string(floor));
    // A trade that may deliver nothing is no trade: the input would be given for nothing.
    if (terms.min_output == 0)
        return fail_text("it promises no output: its otherAmountThreshold is 0");
    return terms;
}

Result<Trade> asked_trade(const OrderTerms& terms, const AskedOrder& asked, const Pubkey& signer,
                          uint64_t max_slippage_bps) {
    if (asked.wallet_pubkey != signer.to_base58())
        return fail_text("it was asked for the wallet " + shown_value(asked.wallet_pubkey, Quote::Double) +
                         ", not for " + signer.to_base58());
    auto input_mint = Pubkey::parse(asked.input_mint);
    if (!input_mint)
        return fail_text("the inputMint asked for, " + shown_value(asked.input_mint, Quote::Double) +
                         ", is not a public key");
    if (terms.input.mint != input_mint.value())
        return fail_text("its inputMint " + terms.input.mint.to_base58() + " is not the mint asked for, " +
                         input_mint->to_base58());
    // The amounts must be equal: an order for less than was asked is refused just like one for
    // more.
    if (terms.input.amount != asked.amount)
        return fail_text("its inAmount " + std::to_string(terms.input.amount) + " is not the amount asked for, " +
                         std::to_string(asked.amount));
    auto output_mint = Pubkey::parse(asked.output_mint);
    if (!output_mint)
        return fail_text("the outputMint asked for, " + shown_value(asked.output_mint, Quote::Double) +
                         ", is not a public key");
    if (terms.output_mint != output_mint.value())
        return fail_text("its outputMint " + terms.output_mint.to_base58() + " is not the mint asked for, " +
                         output_mint->to_base58());
    // The limit asked for replaces max_slippage_bps, even when it is higher. With a maximum of
    // 300, an order at 400 passes if 500 was asked for and fails if nothing was.
    if (asked.slippage_bps && terms.slippage_bps > *asked.slippage_bps)
        return fail_text("its slippageBps " + std::to_string(terms.slippage_bps) +
                         " is above the slippage asked for, " + std::to_string(*asked.slippage_bps));
    // Asked without a slippage, the aggregator picks one: an order that may deliver nearly
    // nothing is not what a user asking for a trade meant.
    if (!asked.slippage_bps && terms.slippage_bps > max_slippage_bps)
        return fail_text("its slippageBps " + std::to_string(terms.slippage_bps) + " is above " +
                         std::to_string(max_slippage_bps) +
                         ", the most an order may carry when no slippage was asked for (PELMOR_MAX_SLIPPAGE_BPS)");
    return Trade{{input_mint.value(), asked.amount}, output_mint.value(), terms.min_output};
}

}  // namespace pelmor::ultra
