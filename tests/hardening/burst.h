#pragma once
// Test helper: bursts of mixed commands for a driver, and what their answers acknowledged.
//
// Writes carry unique titles and keys, so that an acknowledged write can be looked up in the
// database file afterwards whatever order the answers came in.

#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "driver_process.h"
#include "fixture.h"
#include "platform/solana/keypair.h"

namespace pelmor::testing {

struct Burst {
    std::vector<std::string> lines;
    int wrong_key_unseals = 0;
    std::vector<std::string> config_keys;
};

// `size` commands tagged `tag`: box and watch-only wallet creations, settings, unseals with the
// right and with a wrong key, SOL snapshots, and reads, shuffled.
inline Burst mixed_burst(const std::string& tag, int size, const std::string& box_id, const std::string& key,
                         std::mt19937& random) {
    Burst burst;
    for (int i = 0; i < size; ++i) {
        const std::string name = tag + "-" + std::to_string(i);
        switch (i % 100) {
        case 0:
        case 1:
            burst.lines.push_back(request("unseal_database_with_encryption_key", {{"encryptionKey", key}}));
            break;
        case 2:
            burst.lines.push_back(request("unseal_database_with_encryption_key", {{"encryptionKey", "wrong-" + name}}));
            ++burst.wrong_key_unseals;
            break;
        case 3:
            burst.lines.push_back(request("wallet_sync_all_sol_balances"));
            break;
        default:
            if (i % 100 < 34) {
                burst.lines.push_back(request("wallet_box_create", {{"title", name + "-box"}, {"description", "d"}}));
            } else if (i % 100 < 54) {
                burst.config_keys.push_back(name + "-key");
                burst.lines.push_back(request("config_set", {{"key", name + "-key"}, {"value", {{"n", i}}}}));
            } else if (i % 100 < 69) {
                burst.lines.push_back(request("wallet_create_watch_only",
                                              {{"boxId", box_id},
                                               {"title", name + "-wallet"},
                                               {"description", "d"},
                                               {"publicKey", solana::Keypair::generate().pubkey().to_base58()}}));
            } else {
                const char* reads[] = {"wallet_box_list", "wallet_list_all", "list_transactions", "wallet_box_stats",
                                       "load_topology_config"};
                burst.lines.push_back(request(reads[i % 5]));
            }
        }
    }
    std::shuffle(burst.lines.begin(), burst.lines.end(), random);
    return burst;
}

// Writes the lines from a thread of its own while the answers are read, and answers them all.
inline std::vector<nlohmann::ordered_json> run_burst(DriverProcess& driver, const std::vector<std::string>& lines) {
    std::thread writer([&] {
        for (const auto& line : lines) {
            if (!driver.write_line(line))
                break;
        }
    });
    std::vector<nlohmann::ordered_json> answers;
    while (answers.size() < lines.size()) {
        auto answer = driver.read_answer();
        if (!answer)
            break;
        answers.push_back(std::move(*answer));
    }
    writer.join();
    return answers;
}

// The titles of the acknowledged creations among the answers (boxes and wallets alike).
inline std::set<std::string> acknowledged_titles(const std::vector<nlohmann::ordered_json>& answers) {
    std::set<std::string> titles;
    for (const auto& answer : answers) {
        if (answer.contains("ok") && answer["ok"].is_object() && answer["ok"].contains("title"))
            titles.insert(answer["ok"]["title"].get<std::string>());
    }
    return titles;
}

}  // namespace pelmor::testing
