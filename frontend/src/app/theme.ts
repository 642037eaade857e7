import { createTheme } from "@mantine/core";

const fontFamily = '"IBM Plex Sans", Inter, system-ui, sans-serif';

export const theme = createTheme({
  primaryColor: "violet",
  fontFamily,
  headings: { fontFamily },
  components: {
    TextInput: { styles: { input: { fontSize: 16 } } },
    PasswordInput: { styles: { input: { fontSize: 16 }, innerInput: { fontSize: 16 } } },
    Textarea: { styles: { input: { fontSize: 16 } } },
    Select: { styles: { input: { fontSize: 16 } } },
  },
});
