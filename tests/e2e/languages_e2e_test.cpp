// The boxes page, a box's wallets page with its create dialog, and the seed recovery page in
// German, Japanese and Arabic, in the real window against the real back end and the local test
// chain. The language is chosen with the header's switcher; each page must show the language's
// own texts (read from its translation files), keep the left-to-right layout, and keep every text
// inside its control: German words are long, and a label that runs out of its button or is cut
// short is a fault a reader of the screenshots would otherwise have to spot. Screenshots are
// named languages-<code>-<n>-<page>.png. The cards' action tiles, the narrowest controls, are
// checked in every language.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "invoke_driver.h"
#include "page_helpers.h"
#include "test_chain.h"
#include "webdriver.h"
#include "window_suite.h"

namespace pelmor::testing {
namespace {

constexpr const char* PASSWORD = "Languages-Pa55!";
constexpr const char* BOX = "Savings";
constexpr uint64_t LAMPORTS_PER_SOL = 1'000'000'000;

struct Language {
    const char* code;
    const char* label;  // as the switcher lists it
};

constexpr Language LANGUAGES[] = {
    {"en", "English"}, {"de", "Deutsch"}, {"fr", "Français"}, {"es", "Español"}, {"it", "Italiano"},
    {"nl", "Nederlands"}, {"pt", "Português"}, {"pl", "Polski"}, {"tr", "Türkçe"}, {"hi", "हिन्दी"},
    {"ar", "العربية"}, {"ja", "日本語"}, {"ko", "한국어"}, {"he", "עברית"}, {"zh-TW", "繁體中文"},
};

// The texts of `ns`:`key` (dotted) in `code`, from the files the page loads.
std::string text(const std::string& code, const std::string& ns, const std::string& key) {
    std::ifstream file(std::filesystem::path(PELMOR_LOCALES_DIR) / code / (ns + ".json"));
    Json texts = Json::parse(file);
    std::string pointer = "/" + key;
    for (char& c : pointer)
        if (c == '.')
            c = '/';
    return texts.at(Json::json_pointer(pointer)).get<std::string>();
}

std::string with_title(std::string text, const std::string& title) {
    const std::string placeholder = "{{title}}";
    return text.replace(text.find(placeholder), placeholder.size(), title);
}

// Every visible text that leaves the box of the control around it (button, tab, label, badge,
// heading, field description, card of fixed height), every element that clips or ellipsises its
// own text, and every empty field whose placeholder is wider than the field. One line per fault.
constexpr const char* OVERFLOWS = R"JS(
const CONTROLS = 'button, [role=button], [role=tab], [role=menuitem], [role=option], [role=radio], label, a, ' +
  'h1, h2, h3, h4, h5, .mantine-Badge-root, .mantine-InputWrapper-description, .mantine-InputWrapper-error, article';
const shown = (e) => {
  const r = e.getBoundingClientRect();
  const s = getComputedStyle(e);
  return r.width > 0 && r.height > 0 && s.visibility !== 'hidden' && s.opacity !== '0';
};
const faults = [];
const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
for (let node = walker.nextNode(); node; node = walker.nextNode()) {
  const words = node.nodeValue.trim();
  const parent = node.parentElement;
  if (!words || !parent || !shown(parent)) continue;
  const control = parent.closest(CONTROLS);
  if (!control) continue;
  const range = document.createRange();
  range.selectNodeContents(node);
  const t = range.getBoundingClientRect();
  const c = control.getBoundingClientRect();
  // A glyph box may stand a pixel or two above or below its line: only a card of fixed height
  // is held to its bottom edge.
  const below = control.tagName === 'ARTICLE' ? t.bottom - c.bottom : 0;
  const out = Math.max(c.left - t.left, t.right - c.right, below);
  if (out > 1) faults.push(`"${words}" runs ${Math.round(out)} px out of its ${control.tagName.toLowerCase()}`);
}
for (const e of document.body.querySelectorAll('*')) {
  const own = [...e.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.nodeValue.trim());
  if (!own || !shown(e)) continue;
  const s = getComputedStyle(e);
  if (s.overflowX !== 'visible' && e.scrollWidth > e.clientWidth + 1)
    faults.push(`"${e.textContent.trim()}" is cut short (${e.scrollWidth} px in ${e.clientWidth} px)`);
}
const canvas = document.createElement('canvas').getContext('2d');
for (const input of document.querySelectorAll('input[placeholder]')) {
  if (input.value || !input.placeholder || !shown(input)) continue;
  const s = getComputedStyle(input);
  canvas.font = `${s.fontWeight} ${s.fontSize} ${s.fontFamily}`;
  const room = input.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight);
  const width = canvas.measureText(input.placeholder).width;
  if (width > room + 1) faults.push(`placeholder "${input.placeholder}" needs ${Math.round(width)} px of ${Math.round(room)} px`);
}
return faults;
)JS";

class LanguagesE2E : public WindowSuite, public ::testing::WithParamInterface<Language> {
protected:
    static void SetUpTestSuite() {
        const char* app = prepare_suite("languages");
        if (app == nullptr)
            return;
        create_records();

        start_window(app);
        log_in(PASSWORD);
    }

    // The records the pages show, made by the back end itself: two boxes, and in the first a
    // derived Solana wallet with SOL, an EVM wallet and a watched key with SOL.
    static void create_records() {
        std::ofstream(s_data_dir / "store.json") << Json{{"db_path", (s_data_dir / "pelmor.db").string()}}.dump();
        const Json unseal = command("unseal_database_with_encryption_key", {{"encryptionKey", PASSWORD}});
        InvokeRun boxes = run_commands(s_data_dir, s_chain_url, {
            command("db_init_with_encryption_key_cmd", {{"encryptionKey", PASSWORD}, {"cluster", "devnet"}}),
            unseal,
            command("wallet_box_create", {{"title", BOX}, {"description", "Long-term holdings"}}),
            command("wallet_box_create", {{"title", "Trading"}, {"description", ""}}),
        });
        ASSERT_EQ(boxes.lines.size(), 4u);
        ASSERT_TRUE(boxes.lines[2].contains("ok")) << boxes.lines[2].dump();
        const std::string box = boxes.lines[2]["ok"]["id"].get<std::string>();

        const std::string watched = test_chain::funded_keypair(s_chain_url, 3 * LAMPORTS_PER_SOL).pubkey().to_base58();
        InvokeRun wallets = run_commands(s_data_dir, s_chain_url, {
            unseal,
            command("wallet_create", {{"boxId", box}, {"title", "Daily"}, {"description", "Fees and small payments"}, {"keyScheme", "solana_ed25519"}}),
            command("wallet_create", {{"boxId", box}, {"title", "Bridge"}, {"description", ""}, {"keyScheme", "evm_secp256k1"}}),
            command("wallet_create_watch_only", {{"boxId", box}, {"title", "Cold"}, {"description", ""}, {"publicKey", watched}}),
        });
        ASSERT_EQ(wallets.lines.size(), 4u);
        for (const auto& line : wallets.lines)
            ASSERT_TRUE(line.contains("ok")) << line.value("err", "");
        auto daily = solana::Pubkey::parse(wallets.lines[1]["ok"]["public_key"].get<std::string>());
        ASSERT_TRUE(daily.ok());
        test_chain::airdrop(s_chain_url, daily.value(), LAMPORTS_PER_SOL + LAMPORTS_PER_SOL / 4);
    }

    static void wait_for_heading(const std::string& heading) {
        driver().wait_until("return [...document.querySelectorAll('h2')].some((h) => h.innerText.trim() === arguments[0]);", 10s,
                            Json::array({heading}));
    }

    // Chooses the language in the header's switcher, as a user does.
    static void choose_language(const Language& language) {
        page::close_notices(driver());
        driver().click("//button[starts-with(@aria-label,'Language:')]");
        // The list scrolls: its lower entries are out of reach until brought into view.
        const std::string entry = page::menu_item(language.label);
        page::scroll_to_centre(driver(), entry);
        page::wait_until_still(driver(), entry);
        driver().click(entry);
        driver().find(std::string("//button[@aria-label='Language: ") + language.label + "']");
        EXPECT_EQ(driver().execute("return localStorage.getItem('lang');"), language.code);
    }

    static void wait_for_balances() {
        driver().wait_until("return [...document.querySelectorAll('[data-testid=balance]')]"
                            ".filter((b) => b.innerText.includes('SOL')).length === 2;",
                            15s);
    }

    // Nothing on screen runs out of its control (the texts are the page's, never secrets).
    static void expect_no_overflow(const std::string& where) {
        Json faults = driver().execute(OVERFLOWS);
        EXPECT_TRUE(faults.empty()) << where << ":\n" << faults.dump(2);
    }
};

TEST_P(LanguagesE2E, ThreePagesShowTheLanguageWithEveryTextInsideItsControl) {
    const std::string code = GetParam().code;
    const auto T = [&](const std::string& ns, const std::string& key) { return text(code, ns, key); };
    const auto shot = [&](const std::string& name) { page::save_screenshot(driver(), "languages-" + code + "-" + name); };

    choose_language(GetParam());
    // Arabic and Hebrew keep the left-to-right layout of every language.
    EXPECT_EQ(driver().execute("return [document.documentElement.lang, document.documentElement.dir, "
                               "getComputedStyle(document.body).direction];"),
              Json::array({"en", "", "ltr"}));

    driver().press_ctrl("b");
    wait_for_path("^/boxes$");
    wait_for_heading(T("blp", "title"));
    driver().find(card(BOX) + button(T("bc", "actions.recovery")));
    driver().find(button(T("blp", "actions.create")));
    expect_no_overflow("boxes page");
    shot("1-boxes");

    driver().click(card(BOX) + button(T("bc", "actions.wallets")));
    wait_for_path("^/boxes/[^/]+/wallets$");
    wait_for_heading(with_title(T("wlp", "title.multiple"), BOX));
    // Both funded keys have answered before the picture: balances change the cards' text.
    wait_for_balances();
    driver().find(card("Daily") + button(T("wc", "actions.sendSol")));
    page::close_notices(driver());
    expect_no_overflow("wallets page");
    shot("2-wallets");

    driver().click(button(T("wlp", "actions.create")));
    wait_for_dialog(T("wd", "title.create"));
    // The import choice shows the dialog's longest texts.
    driver().click(in_dialog("//label[normalize-space(.)='" + T("wd", "fields.kind.import") + "']"));
    page::wait_for_text(driver(), T("wd", "fields.base58Secret.description"));
    expect_no_overflow("wallet dialog");
    shot("3-wallet-dialog");
    close_dialog();

    driver().press_ctrl("r");
    wait_for_path("^/recover-seed$");
    wait_for_heading(T("rs", "title"));
    page::wait_for_text(driver(), T("rs", "steps.check.description"));
    page::paste(driver(), page::field(T("rs", "fields.title"), "//main"), "Restored");
    expect_no_overflow("recovery page");
    shot("4-recovery");
}

// The action tiles of the cards are the narrowest controls of the pages: every language's words
// must fit them (no pictures here; the three languages above have theirs).
TEST_F(LanguagesE2E, EveryLanguageFitsTheCardsOfBoxesAndWallets) {
    driver().press_ctrl("b");
    wait_for_path("^/boxes$");
    for (const Language& language : LANGUAGES) {
        SCOPED_TRACE(language.code);
        choose_language(language);
        driver().find(card(BOX) + button(text(language.code, "bc", "actions.recovery")));
        expect_no_overflow("boxes page");
    }
    driver().click(card(BOX) + button(text(std::end(LANGUAGES)[-1].code, "bc", "actions.wallets")));
    wait_for_path("^/boxes/[^/]+/wallets$");
    wait_for_balances();
    for (const Language& language : LANGUAGES) {
        SCOPED_TRACE(language.code);
        choose_language(language);
        driver().find(card("Daily") + button(text(language.code, "wc", "actions.sendSol")));
        expect_no_overflow("wallets page");
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, LanguagesE2E,
                         ::testing::Values(Language{"de", "Deutsch"}, Language{"ja", "日本語"}, Language{"ar", "العربية"}),
                         [](const ::testing::TestParamInfo<Language>& info) { return std::string(info.param.code); });

}  // namespace
}  // namespace pelmor::testing
