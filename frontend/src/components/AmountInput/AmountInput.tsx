// The field of an amount the user types: what it shows is what was typed, and what goes out. A
// number field that filters and reformats its text answers something else than what was typed
// (it clamped a typed 0.0001 to its minimum of 0.1, read "1,000.5" as 1.0005 and "1e-3" as -13),
// so this is a text field: it keeps every character, the page reads the text (`readAmount`) and
// marks what it cannot read. `min`, `max` and `step` apply to the arrow keys and the spinner only.
//
//   <AmountInput label={t("amount")} value={amount} onChange={setAmount} min={0.1} step={0.1} error={error} />
import { TextInput, UnstyledButton, type TextInputProps } from "@mantine/core";
import { IconChevronDown, IconChevronUp } from "@tabler/icons-react";
import { useRef } from "react";
import { decimalSeparator } from "../../lib/rawAmount";
import classes from "./AmountInput.module.css";
import { stepAmount, type StepLimits } from "./stepAmount";

export interface AmountInputProps extends Omit<TextInputProps, "value" | "defaultValue" | "onChange" | "type" | "min" | "max" | "step">, StepLimits {
  /** The text shown, as typed. */
  value: string;
  onChange: (text: string) => void;
}

export function AmountInput({ value, onChange, min, max, step, disabled, readOnly, onKeyDown, ...rest }: AmountInputProps) {
  const input = useRef<HTMLInputElement>(null);
  // The page's language when the step is taken: its separator is the one the text is read with.
  const stepBy = (direction: 1 | -1) => onChange(stepAmount(value, direction, { min, max, step }, decimalSeparator()));
  const spinner = (
    <div className={classes.spinner}>
      {([1, -1] as const).map((direction) => (
        <UnstyledButton
          key={direction}
          className={classes.control}
          tabIndex={-1}
          aria-hidden
          disabled={disabled}
          // The field keeps the focus, so the arrow keys go on from where the spinner left off.
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => {
            input.current?.focus();
            stepBy(direction);
          }}
        >
          {direction === 1 ? <IconChevronUp size={12} /> : <IconChevronDown size={12} />}
        </UnstyledButton>
      ))}
    </div>
  );
  return (
    <TextInput
      {...rest}
      ref={input}
      value={value}
      disabled={disabled}
      readOnly={readOnly}
      inputMode="decimal"
      autoComplete="off"
      spellCheck={false}
      rightSection={readOnly ? undefined : spinner}
      rightSectionPointerEvents={disabled ? "none" : "all"}
      onChange={(event) => onChange(event.currentTarget.value)}
      onKeyDown={(event) => {
        onKeyDown?.(event);
        if (event.defaultPrevented || readOnly || (event.key !== "ArrowUp" && event.key !== "ArrowDown")) return;
        event.preventDefault();
        stepBy(event.key === "ArrowUp" ? 1 : -1);
      }}
    />
  );
}
