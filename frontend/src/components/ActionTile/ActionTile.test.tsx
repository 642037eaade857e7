import { Text, UnstyledButton } from "@mantine/core";
import { screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { IconEdit } from "@tabler/icons-react";
import { describe, expect, it, vi } from "vitest";
import { renderWithProviders } from "../../test/render";
import { EntityCard } from "../EntityCard/EntityCard";
import { ActionTile, themeColor } from "./ActionTile";
import classes from "./ActionTile.module.css";

describe("ActionTile on an EntityCard", () => {
  it("is a button named by its label inside the card named by its record", async () => {
    const user = userEvent.setup();
    const onClick = vi.fn();
    renderWithProviders(
      <EntityCard height={240} aria-label="Main box">
        <ActionTile icon={IconEdit} color="blue.6" label="Edit" onClick={onClick} />
      </EntityCard>,
    );
    expect(screen.getByRole("article", { name: "Main box" })).toContainElement(screen.getByRole("button", { name: "Edit" }));
    await user.click(screen.getByRole("button", { name: "Edit" }));
    expect(onClick).toHaveBeenCalledTimes(1);
  });

  it("is the button and label Mantine's own components would make", () => {
    const { container } = renderWithProviders(
      <>
        <ActionTile icon={IconEdit} color="blue.6" label="Edit" onClick={() => {}} style={{ padding: 6 }} />
        <UnstyledButton className={classes.item} style={{ padding: 6 }}>
          <Text size="xs" mt={7}>
            Edit
          </Text>
        </UnstyledButton>
      </>,
    );
    const [tile, mantine] = [...container.querySelectorAll("button")];
    const attributes = (e: Element) => Object.fromEntries([...e.attributes].map((a) => [a.name, a.value]));
    expect(attributes(tile!)).toEqual(attributes(mantine!));
    expect(attributes(tile!.querySelector("p")!)).toEqual(attributes(mantine!.querySelector("p")!));
  });

  it.each([
    ["violet.6", "var(--mantine-color-violet-6)"],
    ["teal", "var(--mantine-color-teal-filled)"],
  ])("colours its icon %s as %s", (color, want) => {
    expect(themeColor(color)).toBe(want);
  });
});
