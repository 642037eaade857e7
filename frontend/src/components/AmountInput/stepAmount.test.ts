import { describe, expect, it } from "vitest";
import { stepAmount, type StepLimits } from "./stepAmount";

describe("stepAmount", () => {
  const SOL: StepLimits = { min: 0.1, step: 0.1 };
  const DECIMALS: StepLimits = { min: 0, max: 9, step: 1 };
  // [text, direction, limits, separator, after]
  const rows: [string, 1 | -1, StepLimits, "." | ",", string][] = [
    ["0.0005", 1, SOL, ".", "0.1005"],
    ["0.1005", -1, SOL, ".", "0.1000"],
    ["0.2", 1, SOL, ".", "0.3"], // decimal digits: no 0.30000000000000004
    ["", 1, SOL, ".", "0.1"],
    ["0,5", 1, SOL, ",", "0,6"],
    ["1,000.5", 1, SOL, ".", "1,000.5"], // unreadable: left as typed
    ["9", 1, DECIMALS, ".", "9"],
    ["18", -1, DECIMALS, ".", "9"],
    ["-3", 1, DECIMALS, ".", "0"],
    ["7", -1, { step: 10 }, ".", "-3"],
  ];
  it.each(rows)("%j stepped %i with %j (%s) is %j", (text, direction, limits, separator, after) => {
    expect(stepAmount(text, direction, limits, separator)).toBe(after);
  });
});
