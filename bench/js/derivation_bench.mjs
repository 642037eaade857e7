// The reference side of bench/derivation.sh: the same work as bench/derivation_bench.cpp with
// the npm libraries that the derivation tests compare against (bip39, ed25519-hd-key, bs58,
// ethers), at the versions the derivation oracle pins. Prints one JSON object of milliseconds.
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const bip39 = require("bip39");
const { getMasterKeyFromSeed, CKDPriv, getPublicKey } = require("ed25519-hd-key");
const bs58 = require("bs58").default ?? require("bs58");
const { HDNodeWallet } = require("ethers");

const PHRASE =
  "legal winner thank year wave sausage worth useful legal winner thank year wave sausage worth useful legal winner " +
  "thank year wave sausage worth title";
const WALLETS = 1000;

// The fastest of `repeat` runs: other work on the machine only ever adds time, and the C++ side
// reports its fastest run too.
function time(work, repeat, warmUp = work) {
  warmUp();
  let fastest = Infinity;
  for (let i = 0; i < repeat; i++) {
    const start = process.hrtime.bigint();
    work();
    fastest = Math.min(fastest, Number(process.hrtime.bigint() - start) / 1e6);
  }
  return fastest;
}

const mnemonicToSeed = time(() => bip39.mnemonicToSeedSync(PHRASE), 50);

// As the program does when one command derives many wallets: the seed and the levels that every
// path shares (m/44'/501', m/44'/60'/0'/0) once, then each wallet's own levels.
const HARDENED = 0x80000000;
const solanaWallets = (count) => () => {
  const seed = bip39.mnemonicToSeedSync(PHRASE).toString("hex");
  const coin = CKDPriv(CKDPriv(getMasterKeyFromSeed(seed), 44 + HARDENED), 501 + HARDENED);
  for (let index = 0; index < count; index++) {
    const { key } = CKDPriv(CKDPriv(coin, index + HARDENED), 0 + HARDENED);
    const publicKey = getPublicKey(key, false);
    bs58.encode(publicKey);
    bs58.encode(Buffer.concat([key, publicKey]));
  }
};
const solana = time(solanaWallets(WALLETS), 5, solanaWallets(10));

const evmWallets = (count) => () => {
  const change = HDNodeWallet.fromSeed(bip39.mnemonicToSeedSync(PHRASE)).derivePath("m/44'/60'/0'/0");
  for (let index = 0; index < count; index++) {
    const wallet = change.deriveChild(index);
    wallet.address.toLowerCase();
    wallet.privateKey.toLowerCase();
  }
};
const evm = time(evmWallets(WALLETS), 3, evmWallets(10));

console.log(JSON.stringify({ mnemonic_to_seed: mnemonicToSeed, derive_1000_solana: solana, derive_1000_evm: evm }));
