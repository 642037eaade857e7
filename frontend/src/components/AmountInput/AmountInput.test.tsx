import { screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { renderWithProviders } from "../../test/render";
import { AmountInput, type AmountInputProps } from "./AmountInput";

type Limits = Pick<AmountInputProps, "min" | "max" | "step">;

function Field({ start, limits, seen }: { start: string; limits: Limits; seen: string[] }) {
  const [text, setText] = useState(start);
  return (
    <AmountInput
      label="Amount"
      value={text}
      onChange={(next) => {
        seen.push(next);
        setText(next);
      }}
      {...limits}
    />
  );
}

const SOL = { min: 0.1, step: 0.1 };

describe("AmountInput", () => {
  // Typed with key presses, then the field loses the focus: the text stays, and the page gets it.
  const typed: [string, Limits, string, string][] = [
    ["below the minimum", SOL, "0.0001", "0.0001"],
    ["below the minimum, two zeros", SOL, "0.05", "0.05"],
    ["the transfer of the window suite", SOL, "0.0005", "0.0005"],
    ["too small for a plain number's text", SOL, "0.0000001", "0.0000001"],
    ["with trailing zeros", { min: 0 }, "1.50", "1.50"],
    ["with leading zeros", { min: 0 }, "007", "007"],
    ["negative where the minimum is 0", { min: 0 }, "-1", "-1"],
    ["above the maximum", { min: 0, max: 18 }, "25", "25"],
    // What the page cannot read stays as typed, for the page to mark: no separator is swapped,
    // no letter dropped, no sign moved.
    ["grouped", { min: 0 }, "1,000.5", "1,000.5"],
    ["with an exponent", { min: 0 }, "1e-3", "1e-3"],
  ];
  it.each(typed)("keeps an amount %s", async (_, limits, keys, sent) => {
    const user = userEvent.setup({ delay: null });
    const seen: string[] = [];
    renderWithProviders(<Field start="" limits={limits} seen={seen} />);
    const field = screen.getByRole("textbox", { name: "Amount" });
    await user.type(field, keys);
    await user.tab();
    expect(field).not.toHaveFocus();
    expect(field).toHaveValue(keys);
    expect(seen.at(-1)).toBe(sent);
  });

  it("steps with the arrow keys from the typed amount, down no further than the minimum", async () => {
    const user = userEvent.setup({ delay: null });
    const seen: string[] = [];
    renderWithProviders(<Field start="" limits={SOL} seen={seen} />);
    const field = screen.getByRole("textbox", { name: "Amount" });
    await user.type(field, "0.0005");
    await user.keyboard("{ArrowUp}");
    expect(field).toHaveValue("0.1005");
    await user.keyboard("{ArrowDown}{ArrowDown}");
    expect(field).toHaveValue("0.1000");
    expect(seen.slice(-3)).toEqual(["0.1005", "0.1000", "0.1000"]);
  });
});
