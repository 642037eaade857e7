import { fireEvent, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { renderWithProviders } from "../../test/render";
import { EntityCard } from "./EntityCard";

describe("EntityCard", () => {
  it("springs up under a mouse and settles back when it leaves; a touch leaves it still", async () => {
    renderWithProviders(
      <>
        <EntityCard height={240} aria-label="Main box">
          <p>Main box</p>
        </EntityCard>
        <EntityCard height={240} aria-label="Other box">
          <p>Other box</p>
        </EntityCard>
      </>,
    );
    const lift = screen.getByRole("article", { name: "Main box" }).parentElement!;
    const other = screen.getByRole("article", { name: "Other box" }).parentElement!;
    // The spring settles within a second; a loaded machine may take longer to draw it.
    const settled = { timeout: 10_000 };
    // A mouse over another card, started after the touch: once its spring has moved, one that the
    // touch had started would have moved too.
    fireEvent.pointerEnter(lift, { pointerType: "touch" });
    fireEvent.pointerEnter(other, { pointerType: "mouse" });
    await waitFor(() => expect(other.style.transform).toMatch(/translateY/), settled);
    expect(lift.style.transform).toBe("");
    fireEvent.pointerLeave(other, { pointerType: "mouse" });

    fireEvent.pointerEnter(lift, { pointerType: "mouse" });
    await waitFor(() => expect(lift.style.transform).toMatch(/translateY\(-4px\) scale\(1\.04\)/), settled);
    expect(lift.style.zIndex).toBe("10");
    fireEvent.pointerLeave(lift, { pointerType: "mouse" });
    await waitFor(() => expect(lift.style.transform).toBe("none"), settled);
    expect(lift.style.zIndex).toBe("1");
  });
});
