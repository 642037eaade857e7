// Compares the C++ Solana layer with the reference libraries:
//  1. associated token addresses of 1000 random owner, mint and program triples;
//  2. program-derived addresses of 300 random seed sets (bumps included);
//  3. a transaction built and signed in C++ deserializes here with valid signatures and the
//     same instructions the reference builders make;
//  4. version 0 (with an address lookup table) and legacy transactions built here, signed in C++
//     by their second signer, verify here, keep their message bytes and match this library's own
//     signature; a key that is not a signer is refused.
// Usage: node oracle.mjs PATH_TO_pelmor_solana_oracle_tool
import { execFileSync } from 'node:child_process';
import { createPublicKey, randomBytes, verify } from 'node:crypto';
import assert from 'node:assert/strict';
import {
  Keypair, PublicKey, SystemProgram, Transaction, TransactionInstruction, TransactionMessage, VersionedTransaction,
  AddressLookupTableAccount,
} from '@solana/web3.js';
import {
  getAssociatedTokenAddressSync, TOKEN_PROGRAM_ID, TOKEN_2022_PROGRAM_ID, AuthorityType,
  createInitializeMint2Instruction, createAssociatedTokenAccountIdempotentInstruction, createMintToInstruction,
  createTransferInstruction, createTransferCheckedInstruction, createFreezeAccountInstruction,
  createThawAccountInstruction, createSetAuthorityInstruction, createCloseAccountInstruction,
  createSyncNativeInstruction,
} from '@solana/spl-token';

const tool = process.argv[2];
const run = (mode, input = '', ...args) =>
  execFileSync(tool, [mode, ...args], { input, maxBuffer: 64 << 20 }).toString().trim().split('\n');
const randomKey = () => new PublicKey(randomBytes(32));

// 1. Associated token addresses.
const programs = [TOKEN_PROGRAM_ID, TOKEN_2022_PROGRAM_ID];
const triples = Array.from({ length: 1000 }, (_, i) => {
  // Owners both on the curve (wallets) and off it (program addresses); some random programs.
  const owner = i % 2 ? Keypair.generate().publicKey : randomKey();
  const program = i % 10 === 9 ? randomKey() : programs[i % 2];
  return [owner, randomKey(), program];
});
const atas = run('ata', triples.map((t) => t.map((k) => k.toBase58()).join(' ')).join('\n'));
triples.forEach(([owner, mint, program], i) => {
  const expected = getAssociatedTokenAddressSync(mint, owner, true, program).toBase58();
  assert.equal(atas[i], expected, `ATA of ${owner.toBase58()} ${mint.toBase58()} ${program.toBase58()}`);
});

// 2. Program-derived addresses with random seeds.
const seedSets = Array.from({ length: 300 }, () => {
  const count = 1 + Math.floor(Math.random() * 4);
  return { program: randomKey(), seeds: Array.from({ length: count }, () => randomBytes(Math.floor(Math.random() * 33))) };
});
const pdas = run('pda', seedSets.map(({ program, seeds }) =>
  `${program.toBase58()} ${seeds.map((s) => s.toString('hex') || '').join(',')}`).join('\n'));
seedSets.forEach(({ program, seeds }, i) => {
  const [address, bump] = PublicKey.findProgramAddressSync(seeds, program);
  // Empty seeds vanish in the comma list; the address ignores them too (they hash to nothing).
  assert.equal(pdas[i], `${address.toBase58()} ${bump}`, `PDA ${i}`);
});

// 3. The transaction.
const seeded = (n) => Keypair.fromSeed(new Uint8Array(32).fill(n));
const payer = seeded(1).publicKey, mint = seeded(2).publicKey, owner = seeded(3).publicKey;
const recipient = seeded(4).publicKey, freeze = seeded(5).publicKey;
const T22 = TOKEN_2022_PROGRAM_ID, CLASSIC = TOKEN_PROGRAM_ID;
const ata2022 = getAssociatedTokenAddressSync(mint, recipient, false, T22);
const source = getAssociatedTokenAddressSync(mint, owner, false, CLASSIC);
const destination = getAssociatedTokenAddressSync(mint, recipient, false, CLASSIC);
const expected = [
  SystemProgram.createAccount({ fromPubkey: payer, newAccountPubkey: mint, lamports: 1461600, space: 82, programId: T22 }),
  createInitializeMint2Instruction(mint, 9, payer, freeze, T22),
  createInitializeMint2Instruction(mint, 0, payer, null, CLASSIC),
  createAssociatedTokenAccountIdempotentInstruction(payer, ata2022, recipient, mint, T22),
  createMintToInstruction(mint, ata2022, payer, 1000n, [], T22),
  createTransferInstruction(source, destination, owner, 18446744073709551615n, [], CLASSIC),
  createTransferCheckedInstruction(source, mint, destination, owner, 5n, 9, [], T22),
  createFreezeAccountInstruction(ata2022, mint, payer, [], T22),
  createThawAccountInstruction(ata2022, mint, payer, [], T22),
  createSetAuthorityInstruction(mint, payer, AuthorityType.FreezeAccount, null, [], CLASSIC),
  createSetAuthorityInstruction(mint, payer, AuthorityType.MintTokens, recipient, [], CLASSIC),
  SystemProgram.transfer({ fromPubkey: payer, toPubkey: recipient, lamports: 150000 }),
  createCloseAccountInstruction(source, payer, owner, [], CLASSIC),
  createSyncNativeInstruction(ata2022, CLASSIC),
];
const wire = Buffer.from(run('tx')[0], 'base64');
const tx = Transaction.from(wire);
assert.ok(tx.verifySignatures(), 'every signature verifies');
assert.equal(tx.signatures.length, 3);
assert.equal(tx.feePayer.toBase58(), payer.toBase58(), 'fee payer first');
assert.equal(tx.recentBlockhash, new PublicKey(new Uint8Array(32).fill(7)).toBase58());
const message = tx.compileMessage();
// The message's own account order: groups must come in the legacy order.
const keys = message.accountKeys.map((k) => k.toBase58());
const group = (i) => (message.isAccountSigner(i) ? 0 : 2) + (message.isAccountWritable(i) ? 0 : 1);
for (let i = 1; i < keys.length; i++) assert.ok(group(i - 1) <= group(i), 'accounts grouped by signer and writable');
// Flags per key: the OR over every use, plus the fee payer.
const merged = new Map([[payer.toBase58(), { isSigner: true, isWritable: true }]]);
for (const ix of expected) {
  const note = (key, signer, writable) => {
    const entry = merged.get(key) ?? { isSigner: false, isWritable: false };
    merged.set(key, { isSigner: entry.isSigner || signer, isWritable: entry.isWritable || writable });
  };
  note(ix.programId.toBase58(), false, false);
  ix.keys.forEach((k) => note(k.pubkey.toBase58(), k.isSigner, k.isWritable));
}
assert.equal(tx.instructions.length, expected.length);
tx.instructions.forEach((ix, i) => {
  const want = expected[i];
  assert.equal(ix.programId.toBase58(), want.programId.toBase58(), `program of instruction ${i}`);
  assert.deepEqual(ix.keys.map((k) => k.pubkey.toBase58()), want.keys.map((k) => k.pubkey.toBase58()), `accounts of instruction ${i}`);
  ix.keys.forEach((k) => {
    const flags = merged.get(k.pubkey.toBase58());
    assert.equal(k.isSigner, flags.isSigner, `signer flag in instruction ${i}`);
    assert.equal(k.isWritable, flags.isWritable, `writable flag in instruction ${i}`);
  });
  assert.deepEqual([...ix.data], [...want.data], `data of instruction ${i}`);
});
assert.equal(keys.length, merged.size, 'every key once');
// 4. Signing transactions built elsewhere: the fee payer (seed 30) is someone else, the signer
//    (seed 31) signs second, and the version 0 message loads accounts from a lookup table.
const feePayer = seeded(30), signer = seeded(31);
const table = new AddressLookupTableAccount({
  key: seeded(32).publicKey,
  state: {
    deactivationSlot: 2n ** 64n - 1n, lastExtendedSlot: 0, lastExtendedSlotStartIndex: 0, authority: undefined,
    addresses: [seeded(33).publicKey, seeded(34).publicKey, seeded(35).publicKey],
  },
});
const swapInstructions = (who) => [
  SystemProgram.transfer({ fromPubkey: who, toPubkey: seeded(33).publicKey, lamports: 5 }),
  new TransactionInstruction({
    programId: seeded(36).publicKey,
    keys: [
      { pubkey: who, isSigner: true, isWritable: false },
      { pubkey: seeded(34).publicKey, isSigner: false, isWritable: false },
      { pubkey: seeded(35).publicKey, isSigner: false, isWritable: true },
    ],
    data: Buffer.from([9, 8, 7]),
  }),
];
const blockhash = new PublicKey(new Uint8Array(32).fill(9)).toBase58();
const v0 = (who) => new VersionedTransaction(new TransactionMessage({
  payerKey: feePayer.publicKey, recentBlockhash: blockhash, instructions: swapInstructions(who),
}).compileToV0Message([table]));
const legacy = new Transaction({ feePayer: feePayer.publicKey, recentBlockhash: blockhash }).add(...swapInstructions(signer.publicKey));
const unsignedV0 = v0(signer.publicKey);
assert.ok(unsignedV0.message.addressTableLookups.length === 1, 'the message loads from the table');
const foreign = v0(seeded(37).publicKey);
const inputs = [
  Buffer.from(unsignedV0.serialize()).toString('base64'),
  legacy.serialize({ requireAllSignatures: false, verifySignatures: false }).toString('base64'),
  Buffer.from(foreign.serialize()).toString('base64'),
];
const signedLines = run('sign', inputs.join('\n'), '31');
const ed25519Key = (publicKey) => createPublicKey({
  key: Buffer.concat([Buffer.from('302a300506032b6570032100', 'hex'), publicKey.toBuffer()]), format: 'der', type: 'spki',
});
const signedV0 = VersionedTransaction.deserialize(Buffer.from(signedLines[0], 'base64'));
const messageBytes = Buffer.from(unsignedV0.message.serialize());
assert.deepEqual(Buffer.from(signedV0.message.serialize()), messageBytes, 'v0 message bytes unchanged');
assert.ok(signedV0.signatures[0].every((b) => b === 0), 'the fee payer slot stays empty');
assert.ok(verify(null, messageBytes, ed25519Key(signer.publicKey), signedV0.signatures[1]), 'v0 signature verifies');
unsignedV0.sign([signer]);
assert.deepEqual(Buffer.from(signedV0.signatures[1]), Buffer.from(unsignedV0.signatures[1]), 'same signature as web3.js');
const signedLegacy = Transaction.from(Buffer.from(signedLines[1], 'base64'));
assert.equal(signedLegacy.signatures[1].publicKey.toBase58(), signer.publicKey.toBase58());
assert.ok(signedLegacy.verifySignatures(false), 'legacy signature verifies');
assert.equal(signedLegacy.signatures[0].signature, null, 'the legacy fee payer slot stays empty');
assert.equal(signedLines[2], 'error: keypair-pubkey mismatch');

console.log(`ok: ${triples.length} associated token addresses, ${seedSets.length} program addresses, ${expected.length} instructions, version 0 and legacy signing`);
