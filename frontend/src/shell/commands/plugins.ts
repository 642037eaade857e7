// The shell's own operations: app, store, dialogs, files, window, zoom, updater, restart.
import { anything, bool, DecodeError, nothing, orNull, record, text, textOrNull, type Decoder } from "../decode";
import type { AnswerDecoders, NoArgs } from "./contract";

export interface UpdateInfo {
  version: string;
  currentVersion: string | null;
  date: string | null;
  body: string | null;
}

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: FileFilter[];
  multiple?: false;
  directory?: false;
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: FileFilter[];
}

export interface PluginCommands {
  "plugin:app|version": { args: NoArgs; answer: string };
  "plugin:store|load": { args: { path: string }; answer: number };
  "plugin:store|get": { args: { rid: number; key: string }; answer: unknown };
  "plugin:store|set": { args: { rid: number; key: string; value: unknown }; answer: null };
  "plugin:store|save": { args: { rid: number }; answer: null };
  "plugin:store|delete": { args: { rid: number; key: string }; answer: boolean };
  "plugin:dialog|open": { args: OpenDialogOptions; answer: string | null };
  "plugin:dialog|save": { args: SaveDialogOptions; answer: string | null };
  "plugin:fs|read_text_file": { args: { path: string }; answer: string };
  "plugin:fs|write_text_file": { args: { path: string; contents: string }; answer: null };
  "plugin:window|minimize": { args: NoArgs; answer: null };
  "plugin:window|toggle_maximize": { args: NoArgs; answer: null };
  "plugin:window|close": { args: NoArgs; answer: null };
  "plugin:window|start_dragging": { args: NoArgs; answer: null };
  "plugin:webview|set_webview_zoom": { args: { value: number }; answer: null };
  "plugin:updater|check": { args: NoArgs; answer: UpdateInfo | null };
  "plugin:updater|download_and_install": { args: NoArgs; answer: null };
  "plugin:process|restart": { args: NoArgs; answer: null };
}

const updateInfo = record<UpdateInfo>({
  version: text,
  currentVersion: textOrNull,
  date: textOrNull,
  body: textOrNull,
});

// An open dialog answers one path, or a list of them when it allowed several: the first counts.
const pickedPath: Decoder<string | null> = (v) => (Array.isArray(v) ? (v.length === 0 ? null : text(v[0])) : textOrNull(v));

export const pluginAnswers: AnswerDecoders<PluginCommands> = {
  "plugin:app|version": text,
  "plugin:store|load": (v) => {
    if (typeof v !== "number" || !Number.isInteger(v)) throw new DecodeError("expected a resource id");
    return v;
  },
  "plugin:store|get": anything,
  "plugin:store|set": nothing,
  "plugin:store|save": nothing,
  "plugin:store|delete": bool,
  "plugin:dialog|open": pickedPath,
  "plugin:dialog|save": textOrNull,
  "plugin:fs|read_text_file": text,
  "plugin:fs|write_text_file": nothing,
  "plugin:window|minimize": nothing,
  "plugin:window|toggle_maximize": nothing,
  "plugin:window|close": nothing,
  "plugin:window|start_dragging": nothing,
  "plugin:webview|set_webview_zoom": nothing,
  "plugin:updater|check": orNull(updateInfo),
  "plugin:updater|download_and_install": nothing,
  "plugin:process|restart": nothing,
};
