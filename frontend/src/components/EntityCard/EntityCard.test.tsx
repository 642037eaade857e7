import { fireEvent, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { renderWithProviders } from "../../test/render";
import { EntityCard } from "./EntityCard";

describe("EntityCard", () => {
  it("springs up under a mouse and settles back when it leaves; a touch leaves it still", async () => {
    renderWithProviders(
      <EntityCard height={240} aria-label="Main box">
        <p>Main box</p>
      </EntityCard>,
    );
    const lift = screen.getByRole("article", { name: "Main box" }).parentElement!;
    fireEvent.pointerEnter(lift, { pointerType: "touch" });
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(lift.style.transform).toBe("");

    fireEvent.pointerEnter(lift, { pointerType: "mouse" });
    // The spring settles within a second; a loaded machine may take longer to draw it.
    const settled = { timeout: 10_000 };
    await waitFor(() => expect(lift.style.transform).toMatch(/translateY\(-4px\) scale\(1\.04\)/), settled);
    expect(lift.style.zIndex).toBe("10");
    fireEvent.pointerLeave(lift, { pointerType: "mouse" });
    await waitFor(() => expect(lift.style.transform).toBe("none"), settled);
    expect(lift.style.zIndex).toBe("1");
  });
});
