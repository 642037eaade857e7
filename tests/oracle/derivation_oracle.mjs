// Independent reference for the C++ derivation: prints one JSON object a line, computed with
// npm's bip39, ed25519-hd-key + @noble/ed25519, and ethers (BIP-32 and Keccak-256).
// Usage: node derivation_oracle.mjs COUNT
// The phrases are fresh random test phrases, made here and thrown away after the test.
import { randomBytes, randomInt } from "node:crypto";
import bip39 from "bip39";
import bs58 from "bs58";
import { derivePath } from "ed25519-hd-key";
import * as ed from "@noble/ed25519";
import { sha512 } from "@noble/hashes/sha2.js";
import { HDNodeWallet, keccak256 } from "ethers";

ed.hashes.sha512 = sha512;
const count = Number(process.argv[2] ?? 50);
const out = [];
const emit = (record) => out.push(JSON.stringify(record));

emit({ kind: "wordlist", words: bip39.wordlists.english.join(" ") });

const entropySizes = [16, 20, 24, 28, 32];
for (let n = 0; n < count; n++) {
  const entropy = randomBytes(entropySizes[n % entropySizes.length]);
  const phrase = bip39.entropyToMnemonic(entropy);
  const seed = bip39.mnemonicToSeedSync(phrase);
  const root = HDNodeWallet.fromSeed(seed);
  const indexes = [randomInt(0, 20), randomInt(0, 2 ** 31)];
  if (n === 0) indexes.push(0, 2 ** 31 - 1);
  const derived = indexes.map((index) => {
    const key = derivePath(`m/44'/501'/${index}'/0'`, seed.toString("hex")).key;
    const pub = ed.getPublicKey(key);
    const evm = root.derivePath(`m/44'/60'/0'/0/${index}`);
    return {
      index,
      sol_public: bs58.encode(pub),
      sol_secret: bs58.encode(Buffer.concat([key, Buffer.from(pub)])),
      evm_public: evm.address.toLowerCase(),
      evm_secret: evm.privateKey,
    };
  });
  emit({ kind: "phrase", entropy: entropy.toString("hex"), phrase, seed: seed.toString("hex"), derived });
}

// Random word sequences: mostly bad checksums, some valid, every allowed length.
const words = bip39.wordlists.english;
for (let n = 0; n < count * 4; n++) {
  const length = [12, 15, 18, 21, 24][n % 5];
  const phrase = Array.from({ length }, () => words[randomInt(0, 2048)]).join(" ");
  emit({ kind: "validate", phrase, valid: bip39.validateMnemonic(phrase) });
}

for (let n = 0; n < count * 2; n++) {
  const data = randomBytes(randomInt(0, 410));
  emit({ kind: "keccak", data: data.toString("hex"), digest: keccak256(data).slice(2) });
}

process.stdout.write(out.join("\n") + "\n");
