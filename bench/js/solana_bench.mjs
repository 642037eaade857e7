// The reference libraries doing the work of bench/solana_bench.cpp; prints one JSON object with
// the best time in milliseconds of each figure.
import { randomBytes } from 'node:crypto';
import { Keypair, PublicKey, SystemProgram, Transaction } from '@solana/web3.js';
import { getAssociatedTokenAddressSync, TOKEN_PROGRAM_ID } from '@solana/spl-token';

const COUNT = 10_000;

// Signing in pure JavaScript takes seconds per 10,000, so that figure gets a single round.
function best(work, rounds) {
  let fastest = Infinity;
  for (let round = 0; round < rounds; round++) {
    const started = process.hrtime.bigint();
    work();
    fastest = Math.min(fastest, Number(process.hrtime.bigint() - started) / 1e6);
  }
  return fastest;
}

const payer = Keypair.generate();
const recipient = new PublicKey(randomBytes(32));
const blockhash = new PublicKey(randomBytes(32)).toBase58();
const transfers = best(() => {
  let bytes = 0;
  for (let i = 0; i < COUNT; i++) {
    const tx = new Transaction({ feePayer: payer.publicKey, recentBlockhash: blockhash })
      .add(SystemProgram.transfer({ fromPubkey: payer.publicKey, toPubkey: recipient, lamports: 1_000_000 + i }));
    tx.sign(payer);
    bytes += tx.serialize().length;
  }
  return bytes;
}, 1);

const pairs = Array.from({ length: COUNT }, () => [new PublicKey(randomBytes(32)), new PublicKey(randomBytes(32))]);
const atas = best(() => {
  for (const [owner, mint] of pairs) getAssociatedTokenAddressSync(mint, owner, true, TOKEN_PROGRAM_ID);
}, 3);

console.log(JSON.stringify({ build_and_sign_10k_transfers: transfers, associated_10k_addresses: atas }));
