import { screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { renderWithProviders } from "../../test/render";
import { EntityDrawer } from "./EntityDrawer";

// Stands for a drawer body that holds a secret in its own state.
function Secret({ of }: { of: string }) {
  const [shown, setShown] = useState("");
  return (
    <>
      <button onClick={() => setShown(`secret of ${of}`)}>Show</button>
      <output>{shown}</output>
    </>
  );
}

function Page() {
  const [id, setId] = useState<string | null>(null);
  return (
    <>
      <button onClick={() => setId("a")}>open a</button>
      <button onClick={() => setId("b")}>open b</button>
      <EntityDrawer kind="secret" opened={id !== null} entityKey={id} title="Secret" onClose={() => setId(null)}>
        {id && <Secret of={id} />}
      </EntityDrawer>
    </>
  );
}

describe("EntityDrawer", () => {
  it("drops its children's state on closing and on switching to another record", async () => {
    const user = userEvent.setup();
    renderWithProviders(<Page />);
    await user.click(screen.getByRole("button", { name: "open a" }));
    await user.click(await screen.findByRole("button", { name: "Show" }));
    expect(screen.getByText("secret of a")).toBeVisible();

    await user.click(screen.getByRole("button", { name: "Close" }));
    expect(screen.queryByText("secret of a")).toBeNull();
    await user.click(screen.getByRole("button", { name: "open a" }));
    expect(await screen.findByRole("button", { name: "Show" })).toBeVisible();
    expect(screen.queryByText("secret of a")).toBeNull();

    await user.click(screen.getByRole("button", { name: "Show" }));
    await user.click(screen.getByRole("button", { name: "open b", hidden: true }));
    expect(screen.queryByText("secret of a")).toBeNull();
  });
});
