// The field of an amount the user sends: what it shows is what goes out. The library's number
// field rewrites its text when it loses the focus (it clamps to `min` and trims zeros even with
// clamping turned off, so a typed 0.0001 with a minimum of 0.1 became 0.1), and it hands numbers
// over in exponent form (1e-7). This field keeps the typed text as it is and answers it as text;
// `min`, `max` and `step` apply to the arrow keys and the spinner only.
//
//   <AmountInput label={t("amount")} value={amount} onChange={setAmount} min={0.1} step={0.1} />
import { NumberInput, type NumberInputProps } from "@mantine/core";

export interface AmountInputProps
  extends Omit<NumberInputProps, "value" | "defaultValue" | "onChange" | "onValueChange" | "clampBehavior" | "trimLeadingZeroesOnBlur"> {
  /** The text shown, as typed (without grouping separators). */
  value: string;
  onChange: (text: string) => void;
}

export function AmountInput({ value, onChange, ...rest }: AmountInputProps) {
  return (
    <NumberInput
      {...rest}
      value={value}
      clampBehavior="none"
      trimLeadingZeroesOnBlur={false}
      onValueChange={(payload, { source }) => {
        // "prop" is this component's own value coming back; typing and the arrows are the user's.
        if (String(source) !== "prop") onChange(payload.value);
      }}
    />
  );
}
