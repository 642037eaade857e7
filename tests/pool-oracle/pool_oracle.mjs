// Compares the pool executor's addresses and `initialize` instruction with the pool program's
// public SDK (a reference only, never a source of our code):
//  1. the fixed program ids and fee receivers of devnet and mainnet-beta, and their index-0
//     configurations derived under each program id;
//  2. the pool authorities (the mainnet one is also a known vector);
//  3. `initialize` for 200 random pairs (token programs, amounts, creator and owner at random, a
//     few equal mints): program, the 20 accounts in order with their signer flags, and the 32
//     data bytes equal the SDK builder's for the pair in pool order. The SDK requests fewer
//     accounts writable than we do (we request accounts 2 to 14 writable): every account the SDK
//     writes must be writable in ours.
// Usage: node pool_oracle.mjs PATH_TO_pelmor_pool_oracle_tool
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import assert from 'node:assert/strict';
import { Keypair, PublicKey } from '@solana/web3.js';
import BN from 'bn.js';
import {
  CREATE_CPMM_POOL_AUTH, CREATE_CPMM_POOL_FEE_ACC, CREATE_CPMM_POOL_PROGRAM, DEVNET_PROGRAM_ID,
  getATAAddress, getCpmmPdaAmmConfigId, getCreatePoolKeys, getPdaPoolAuthority, makeCreateCpmmPoolInInstruction,
} from '@raydium-io/raydium-sdk-v2';

const tool = process.argv[2];
const run = (mode, input = '') => execFileSync(tool, [mode], { input, maxBuffer: 64 << 20 }).toString().trim().split('\n');

const TOKEN = new PublicKey('TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA');
const TOKEN_2022 = new PublicKey('TokenzQdBNbLqP5VEhdkAS6EPFLC1PHnBqCXEpPxuEb');
const programOfKind = (kind) => (kind === 'token2022' ? TOKEN_2022 : TOKEN);

// 1. Fixed addresses and configurations.
const sdkSets = {
  devnet: { program: DEVNET_PROGRAM_ID.CREATE_CPMM_POOL_PROGRAM, fee: DEVNET_PROGRAM_ID.CREATE_CPMM_POOL_FEE_ACC },
  'mainnet-beta': { program: CREATE_CPMM_POOL_PROGRAM, fee: CREATE_CPMM_POOL_FEE_ACC },
};
const candidates = run('candidates').map((line) => JSON.parse(line));
assert.equal(candidates.length, 2);
for (const set of candidates) {
  const sdk = sdkSets[set.cluster];
  assert.equal(set.program_id, sdk.program.toBase58(), `${set.cluster} program id`);
  assert.equal(set.fee_receiver, sdk.fee.toBase58(), `${set.cluster} fee receiver`);
  assert.equal(set.amm_config, getCpmmPdaAmmConfigId(sdk.program, 0).publicKey.toBase58(), `${set.cluster} config`);
}
const configCases = [];
for (const set of candidates) for (const index of [0, 1, 2, 255, 256, 65535]) configCases.push([set.program_id, index]);
const configs = run('config', configCases.map(([p, i]) => `${p} ${i}`).join('\n'));
configCases.forEach(([program, index], i) => {
  assert.equal(configs[i], getCpmmPdaAmmConfigId(new PublicKey(program), index).publicKey.toBase58(),
    `config ${index} of ${program}`);
});

// 2. Authorities.
const authorities = run('authority', candidates.map((set) => set.program_id).join('\n'));
candidates.forEach((set, i) => {
  assert.equal(authorities[i], getPdaPoolAuthority(new PublicKey(set.program_id)).publicKey.toBase58());
});
assert.equal(authorities[1], CREATE_CPMM_POOL_AUTH.toBase58(), 'mainnet authority');

// 3. initialize.
const randomKey = () => new PublicKey(randomBytes(32));
const randomAmount = () => new BN(randomBytes(8).toString('hex'), 16);
const cases = Array.from({ length: 200 }, (_, i) => {
  const set = candidates[i % 2];
  const creator = Keypair.generate().publicKey;
  const mintA = randomKey();
  return {
    program: new PublicKey(set.program_id), config: new PublicKey(set.amm_config), fee: new PublicKey(set.fee_receiver),
    creator, owner: i % 5 === 4 ? Keypair.generate().publicKey : creator,
    a: { mint: mintA, kind: i % 3 === 0 ? 'token2022' : 'classic', amount: randomAmount() },
    b: { mint: i % 50 === 7 ? mintA : randomKey(), kind: i % 4 === 0 ? 'token2022' : 'classic', amount: randomAmount() },
  };
});
const lines = run('initialize', cases.map((c) => [c.program, c.config, c.fee, c.creator, c.owner,
  c.a.mint, c.a.kind, c.a.amount.toString(10), c.b.mint, c.b.kind, c.b.amount.toString(10)]
  .map(String).join(' ')).join('\n')).map((line) => JSON.parse(line));

let extraWritable = 0;
cases.forEach((c, i) => {
  const ours = lines[i];
  // Pool order: the smaller mint first, bytes compared as one big-endian number; a on a tie.
  const aFirst = new BN(c.a.mint.toBuffer()).lte(new BN(c.b.mint.toBuffer()));
  const [t0, t1] = aFirst ? [c.a, c.b] : [c.b, c.a];
  const p0 = programOfKind(t0.kind), p1 = programOfKind(t1.kind);
  const keys = getCreatePoolKeys({ programId: c.program, configId: c.config, mintA: t0.mint, mintB: t1.mint });
  const expected = makeCreateCpmmPoolInInstruction(
    c.program, c.creator, keys.configId, keys.authority, keys.poolId, t0.mint, t1.mint, keys.lpMint,
    getATAAddress(c.owner, t0.mint, p0).publicKey, getATAAddress(c.owner, t1.mint, p1).publicKey,
    getATAAddress(c.owner, keys.lpMint, TOKEN).publicKey, keys.vaultA, keys.vaultB, c.fee, p0, p1,
    keys.observationId, t0.amount, t1.amount, new BN(0));
  const where = `case ${i}`;
  assert.equal(ours.program, expected.programId.toBase58(), `${where}: program`);
  assert.equal(ours.accounts.length, 20, `${where}: 20 accounts`);
  assert.deepEqual(ours.accounts.map(([key]) => key), expected.keys.map((k) => k.pubkey.toBase58()), `${where}: keys`);
  assert.deepEqual(ours.accounts.map(([, signer]) => signer), expected.keys.map((k) => k.isSigner), `${where}: signers`);
  expected.keys.forEach((k, j) => {
    if (k.isWritable) assert.ok(ours.accounts[j][2], `${where}: account ${j + 1} writable`);
    else if (ours.accounts[j][2]) extraWritable += 1;
  });
  assert.equal(ours.data, Buffer.from(expected.data).toString('hex'), `${where}: data`);
  assert.equal(ours.data.length, 64, `${where}: 32 data bytes`);
  assert.equal(ours.pool_state, keys.poolId.toBase58(), `${where}: pool state`);
  assert.equal(ours.lp_mint, keys.lpMint.toBase58(), `${where}: LP mint`);
});
console.log(`pool program SDK reference: ${candidates.length} clusters, ${configCases.length} configurations, ` +
  `${cases.length} initialize instructions equal (${extraWritable} accounts writable beyond the SDK's)`);
