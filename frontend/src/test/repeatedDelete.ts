import { act, screen, within } from "@testing-library/react";
import type userEvent from "@testing-library/user-event";
import { expect } from "vitest";
import { deferred } from "./deferred";
import type { FakeBridge } from "./fakeBridge";

/**
 * Presses the open drawer's Delete button again, by mouse and then with Enter and Space on the
 * still-focused button, while the back end holds the answer of `command`; the drawer's buttons
 * named in `disabled` must stay disabled until the answer comes. The caller checks afterwards
 * that one call went out and what the page shows.
 */
export async function pressDeleteWhileAnswerIsAwaited(
  user: ReturnType<typeof userEvent.setup>,
  bridge: FakeBridge,
  command: string,
  disabled: readonly string[] = ["Delete", "Save"],
) {
  const answer = deferred<void>();
  const handler = bridge.handlers[command];
  if (!handler) throw new Error(`no handler for ${command}`);
  bridge.handlers[command] = async (args) => {
    await answer.promise;
    return handler(args);
  };
  const drawer = within(screen.getByRole("dialog"));
  const remove = await drawer.findByRole("button", { name: "Delete" });
  await user.click(remove);
  await user.click(remove);
  await user.keyboard("{Enter} ");
  for (const name of disabled) expect(drawer.getByRole("button", { name })).toBeDisabled();
  await act(async () => answer.resolve());
}
