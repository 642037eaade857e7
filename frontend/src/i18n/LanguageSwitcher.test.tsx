import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import i18next from "i18next";
import { useTranslation } from "react-i18next";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { numberLocale } from "../lib/format";
import { testI18n } from "../test/i18n";
import { renderWithProviders } from "../test/render";
import { LanguageSwitcher } from "./LanguageSwitcher";

function Probe() {
  const { t } = useTranslation("lp");
  return <p>{t("db.pick")}</p>;
}

beforeAll(async () => {
  await testI18n();
});

afterEach(async () => {
  await i18next.changeLanguage("en");
});

describe("LanguageSwitcher", () => {
  it("lists the 15 languages and switches the whole page, storing the choice", async () => {
    const user = userEvent.setup();
    renderWithProviders(
      <>
        <LanguageSwitcher />
        <Probe />
      </>,
    );
    await user.click(screen.getByRole("button", { name: "Language: English" }));
    expect(screen.getAllByRole("menuitem")).toHaveLength(15);
    await user.click(screen.getByRole("menuitem", { name: /Deutsch/ }));
    await waitFor(() => expect(i18next.language).toBe("de"));
    expect(localStorage.getItem("lang")).toBe("de");
    expect(await screen.findByText("Bestehende DB wählen")).toBeVisible();
    expect(screen.getByRole("button", { name: "Language: Deutsch" })).toBeVisible();
    expect(numberLocale()).toBe("de-DE");
    expect(document.documentElement.getAttribute("dir")).toBeNull();
  });

  it("takes a stored language that differs from the current one", async () => {
    localStorage.setItem("lang", "es");
    renderWithProviders(<LanguageSwitcher />);
    await waitFor(() => expect(i18next.language).toBe("es"));
    expect(screen.getByRole("button", { name: "Language: Español" })).toBeVisible();
    expect(numberLocale()).toBe("en-US");
  });
});
