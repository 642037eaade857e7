#pragma once
// The strict readers of the pool records, from the already parsed `input` arguments of
// `pool_prepare` and `pool_execute`.
//
// Records read from an object (members in key order, other keys skipped, then the first missing
// required member) or from an array of the members in declared order; enumerations from their
// variant name or a one-member object. A step is an internally tagged union: `kind` is settled
// first, then the step's record and its nested records are read as buffered values (an array
// too long says "N elements in sequence", and a variant's object form may hold {}). The first
// failure ends the read with the reader's text ("missing field `steps`", "invalid length 4,
// expected struct PoolPlan with 5 elements", "unknown variant `x`, expected one of ..."), which
// the command table turns into the shell's argument error. They read from the records'
// descriptions in records.cpp, which the writers use too. Pure functions; any thread.

#include <nlohmann/json.hpp>

#include "core/json_record.h"
#include "core/result.h"
#include "domains/pool/records.h"

namespace pelmor::pool {

[[nodiscard]] Result<PoolPrepareFrontendInput> read_prepare_input(const nlohmann::json& value);
[[nodiscard]] Result<PoolStep> read_step(const nlohmann::json& value);
[[nodiscard]] Result<PoolPlan> read_plan(const nlohmann::json& value);
[[nodiscard]] Result<PoolExecuteFrontendInput> read_execute_input(const nlohmann::json& value);

// The two inputs as command arguments: their readers and their members (the command table's).
// A plan's steps are one member whose own members are not listed: a union of six records, which
// the page passes back as `pool_prepare` answered them.
extern const json_reader::RecordArgument PREPARE_INPUT_ARGUMENT;
extern const json_reader::RecordArgument EXECUTE_INPUT_ARGUMENT;

}  // namespace pelmor::pool
