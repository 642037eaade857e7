// The logged-in frame and its pages are most of the page's script. The login form is drawn
// without them; they are loaded once the form is on screen, so that they are ready by the time
// the user has logged in (a log-in before that shows the page loader until they are). The pages
// loaded with the frame are those the page table says (../lib/pages.ts).
import i18n from "i18next";
import { loadFramePages } from "../lib/pageCode";
import "./pageModules";

type FrameModule = typeof import("./LoggedInFrame");

let loaded: FrameModule | null = null;
let loading: Promise<FrameModule> | null = null;

// The frame's own texts (the main menu), asked for with its script.
const FRAME_NAMESPACES = ["mnu"];

/** Starts loading the frame and its pages (once); resolves with the frame's module. A failed load is tried again on the next call. */
export function loadFrame(): Promise<FrameModule> {
  if (loading === null) {
    loading = Promise.all([import("./LoggedInFrame"), loadFramePages()]).then(
      ([module]) => {
        loaded = module;
        return module;
      },
      (error: unknown) => {
        loading = null;
        throw error;
      },
    );
    if (i18n.isInitialized) void i18n.loadNamespaces(FRAME_NAMESPACES).catch(() => {});
  }
  return loading;
}

/** The frame's module when it has been loaded, else null. */
export function loadedFrame(): FrameModule | null {
  return loaded;
}
