#!/usr/bin/env bash
# Typing on the login page (bench/typing_bench.cpp): key event to the frame showing the character,
# for 40 characters at ten a second, on a virtual X server without GPU as the user's machine runs
# it (no test settings for the compositor), beside the platform's floor measured the same way in
# the same run: WebKitGTK's MiniBrowser with a page holding nothing but a password field. Each
# run then measures, on the same window, what a frame that changes a small square and one that
# repaints the whole window cost the page's thread.
# A third run tells the window that a GPU is there while GL can only draw in software (a machine
# whose GPU has no working driver): the page's own check must keep the background off there too.
set -euo pipefail
source "$(dirname "$0")/lib/window.sh"
bench="$build_dir/bench/pelmor_typing_bench"
require_built typing "$bench"
require_tools xvfb-run dbus-run-session WebKitWebDriver
browser="$(pkg-config --variable=libdir webkit2gtk-4.1)/webkit2gtk-4.1/MiniBrowser"
run() { run_in_window 2560x1440 "$@"; }
run "$bench" "$build_dir/pelmor"
# The floor makes the application's choice for a machine without GPU: no GL set up by GTK, which
# keeps WebKit from compositing with it.
if compgen -G "/dev/dri/renderD*" >/dev/null; then
  run "$bench" --floor "$browser"
else
  GDK_GL=disable run "$bench" --floor "$browser"
fi
claimed="$(mktemp -d)"
trap 'rm -rf "$claimed"' EXIT
touch "$claimed/renderD128"
PELMOR_TEST_DRI_DIR="$claimed" run "$bench" "$build_dir/pelmor" claimed_gpu
