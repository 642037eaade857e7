// The texts of the pages that the page table has loaded with the logged-in frame, asked for once
// the frame is on screen. A page whose texts are not loaded yet suspends until they arrive, and
// React then holds the page back for up to 300 ms after its loader was shown (it batches the
// reveals of suspended content): with the texts already there, the page is drawn at once and asks
// for its records at the first render.
import type { i18n as I18n } from "i18next";
import { PAGE_ROWS } from "../lib/pages";

const FRAME_PAGE_NAMESPACES = [...new Set(PAGE_ROWS.flatMap(([, row]) => (row.texts?.loaded === "frame" ? row.texts.names : [])))];

/** Loads those texts in the current language; a file that fails is asked for again by its page. */
export function loadFramePageTexts(instance: I18n): Promise<void> {
  return instance.loadNamespaces(FRAME_PAGE_NAMESPACES).catch(() => {});
}
