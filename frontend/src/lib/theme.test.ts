import { DEFAULT_THEME, rem } from "@mantine/core";
import { theme } from "./theme";

describe("theme shadows", () => {
  it.each(["sm", "md", "lg", "xl"] as const)("%s is the library's with its closest layer blurred over 4 px", (size) => {
    const ours = theme.shadows?.[size] ?? "";
    expect(ours.startsWith(`0 ${rem(1)} ${rem(4)} `)).toBe(true);
    expect(ours.replace(rem(4), rem(3))).toBe(DEFAULT_THEME.shadows[size]);
  });
});
