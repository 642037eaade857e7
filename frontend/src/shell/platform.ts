// Thin wrappers over the shell's own operations and plugins.
import { invoke, type FileFilter, type UpdateInfo } from "./commands";

export const appWindow = {
  minimize: () => invoke("plugin:window|minimize"),
  toggleMaximize: () => invoke("plugin:window|toggle_maximize"),
  close: () => invoke("plugin:window|close"),
  startDragging: () => invoke("plugin:window|start_dragging"),
};
export type AppWindow = typeof appWindow;

export const setZoom = (factor: number) => invoke("plugin:webview|set_webview_zoom", { value: factor });

export const getVersion = () => invoke("plugin:app|version");

declare global {
  interface Window {
    /** Given by the shell's extension in the web view's process (none under the unit tests). */
    __PELMOR_PAGE_LEFT__?: () => void;
  }
}

/**
 * Tells the script engine that a page was let go. The window is one document for its whole
 * life, and the engine starts its full collections by the growth of its own heap, not by the
 * memory of the nodes a page left behind: told, it brings the next one forward.
 */
export const pageLeft = () => window.__PELMOR_PAGE_LEFT__?.();

export const STORE_FILE = "store.json";

/** The store file the back end reads too; every operation loads it first, as the shell asks. */
export const store = {
  load: () => invoke("plugin:store|load", { path: STORE_FILE }),
  get: (rid: number, key: string) => invoke("plugin:store|get", { rid, key }),
  set: (rid: number, key: string, value: unknown) => invoke("plugin:store|set", { rid, key, value }),
  save: (rid: number) => invoke("plugin:store|save", { rid }),
  delete: (rid: number, key: string) => invoke("plugin:store|delete", { rid, key }),
};

export function openFileDialog(filters: FileFilter[], title?: string): Promise<string | null> {
  return invoke("plugin:dialog|open", { filters, multiple: false, directory: false, ...(title === undefined ? {} : { title }) });
}

export function saveFileDialog(filters: FileFilter[], defaultPath: string, title?: string): Promise<string | null> {
  return invoke("plugin:dialog|save", { filters, defaultPath, ...(title === undefined ? {} : { title }) });
}

/** A file the user picked in a dialog (or one in Downloads) as text. */
export const readTextFile = (path: string) => invoke("plugin:fs|read_text_file", { path });

/** Writes `contents` to a file the user picked in a dialog (or one in Downloads). */
export const writeTextFile = (path: string, contents: string) => invoke("plugin:fs|write_text_file", { path, contents });

export const updater = {
  check: (): Promise<UpdateInfo | null> => invoke("plugin:updater|check"),
  downloadAndInstall: () => invoke("plugin:updater|download_and_install"),
};

export const relaunch = () => invoke("plugin:process|restart");
