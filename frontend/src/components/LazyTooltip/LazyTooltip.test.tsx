import { ActionIcon } from "@mantine/core";
import { fireEvent, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { renderWithProviders } from "../../test/render";
import { LazyTooltip } from "./LazyTooltip";

function Trigger({ onClick, openDelay }: { onClick: () => void; openDelay?: number }) {
  return (
    <LazyTooltip label="Send tokens" withArrow openDelay={openDelay}>
      <ActionIcon aria-label="Send" onClick={onClick}>
        S
      </ActionIcon>
    </LazyTooltip>
  );
}

describe("LazyTooltip", () => {
  it("shows its text under the pointer as the trigger's description, and hides it on leaving and on Escape", async () => {
    const user = userEvent.setup();
    renderWithProviders(<Trigger onClick={() => {}} />);
    const button = screen.getByRole("button", { name: "Send" });
    expect(screen.queryByRole("tooltip")).toBeNull();
    await user.hover(button);
    expect(await screen.findByRole("tooltip")).toHaveTextContent("Send tokens");
    expect(button).toHaveAccessibleDescription("Send tokens");
    await user.unhover(button);
    await waitFor(() => expect(screen.queryByRole("tooltip")).toBeNull());
    expect(button).not.toHaveAttribute("aria-describedby");
    await user.hover(button);
    expect(await screen.findByRole("tooltip")).toHaveTextContent("Send tokens");
    await user.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByRole("tooltip")).toBeNull());
  });

  it("keeps the trigger's element, so a press right after it appears and one under the tooltip both reach it", async () => {
    const user = userEvent.setup();
    const onClick = vi.fn();
    renderWithProviders(<Trigger onClick={onClick} />);
    const button = screen.getByRole("button", { name: "Send" });
    await user.click(button);
    expect(await screen.findByRole("tooltip")).toBeVisible();
    expect(screen.getByRole("button", { name: "Send" })).toBe(button);
    await user.click(button);
    expect(onClick).toHaveBeenCalledTimes(2);
  });

  it("opens under a mouse after the delay, never under a touch", async () => {
    renderWithProviders(
      <>
        <Trigger onClick={() => {}} openDelay={50} />
        <LazyTooltip label="Receive tokens" openDelay={50}>
          <ActionIcon aria-label="Receive">R</ActionIcon>
        </LazyTooltip>
      </>,
    );
    fireEvent.pointerEnter(screen.getByRole("button", { name: "Send" }), { pointerType: "touch" });
    fireEvent.pointerEnter(screen.getByRole("button", { name: "Receive" }), { pointerType: "mouse" });
    expect(screen.queryByRole("tooltip")).toBeNull();
    // The mouse's tooltip opens after the same delay from a later start: a touch that had opened one
    // would show it by then.
    expect(await screen.findByRole("tooltip")).toHaveTextContent("Receive tokens");
    expect(screen.getAllByRole("tooltip")).toHaveLength(1);
  });
});
