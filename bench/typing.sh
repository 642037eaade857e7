#!/usr/bin/env bash
# Typing on the login page (bench/typing_bench.cpp): key event to the frame showing the character,
# for 40 characters at ten a second, on a virtual X server without GPU as the user's machine runs
# it (no test settings for the compositor), beside the platform's floor measured the same way in
# the same run: WebKitGTK's MiniBrowser with a page holding nothing but a password field.
# A third run tells the window that a GPU is there while GL can only draw in software (a machine
# whose GPU has no working driver): the page's own check must keep the background off there too.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${BUILD_DIR:-build}"
[[ "$build_dir" = /* ]] || build_dir="$root/$build_dir"
bench="$build_dir/bench/pelmor_typing_bench"
[[ -x "$bench" ]] || { echo "typing: $bench was not built" >&2; exit 1; }
for tool in xvfb-run dbus-run-session WebKitWebDriver; do
  command -v "$tool" >/dev/null 2>&1 || "$root/scripts/setup"
done
browser="$(pkg-config --variable=libdir webkit2gtk-4.1)/webkit2gtk-4.1/MiniBrowser"
run() {
  env -u WEBKIT_DISABLE_COMPOSITING_MODE NO_AT_BRIDGE=1 GTK_A11Y=none \
    xvfb-run -a -s "-screen 0 2560x1440x24 -nolisten tcp" dbus-run-session -- "$@"
}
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
