import { createTheme, DEFAULT_THEME, rem } from "@mantine/core";

const fontFamily = '"IBM Plex Sans", Inter, system-ui, sans-serif';

// The library's shadows with their first, closest layer blurred over 4 px instead of 3: the same
// look (no pixel changes by a whole level in 255). Drawing without a GPU, the web engine blurs a
// layer that narrow around a large box the slow way: around the login card it cost some 30-40 ms
// of every frame that painted the card, the form's first frame among them. From 4 px on it takes
// the fast way.
function withWiderClosestLayer(shadow: string): string {
  return shadow.replace(rem(3), rem(4));
}

const shadows = {
  sm: withWiderClosestLayer(DEFAULT_THEME.shadows.sm),
  md: withWiderClosestLayer(DEFAULT_THEME.shadows.md),
  lg: withWiderClosestLayer(DEFAULT_THEME.shadows.lg),
  xl: withWiderClosestLayer(DEFAULT_THEME.shadows.xl),
};

export const theme = createTheme({
  primaryColor: "violet",
  fontFamily,
  headings: { fontFamily },
  shadows,
  components: {
    TextInput: { styles: { input: { fontSize: 16 } } },
    PasswordInput: { styles: { input: { fontSize: 16 }, innerInput: { fontSize: 16 } } },
    Textarea: { styles: { input: { fontSize: 16 } } },
    Select: { styles: { input: { fontSize: 16 } } },
  },
});
