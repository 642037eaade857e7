# Sourced by the benchmarks that measure the program beside the code as it was (bench/*.sh runs
# them; this folder is not one of them). `before_build COMMIT` builds the program and the command
# driver of that commit once, in a folder of the build beside this one, with this build's
# configuration (the compiler cache, when this build has one, makes it quick), and sets
# `before_dir` to that build's folder. A build left there from an earlier run is taken as it is.
# PELMOR_BENCH_BEFORE_DIR names a build to take instead.

before_build() {
  local commit="$1" dir flags
  if [[ -n "${PELMOR_BENCH_BEFORE_DIR:-}" ]]; then
    before_dir="$PELMOR_BENCH_BEFORE_DIR"
    return
  fi
  dir="$build_dir/before-$commit"
  before_dir="$dir/build"
  if [[ -x "$before_dir/pelmor" && -x "$before_dir/pelmor-invoke" ]]; then
    return
  fi
  echo "before: building $commit in $dir (once)" >&2
  rm -rf "$dir/src"
  mkdir -p "$dir/src"
  git -C "$root" archive "$commit" | tar -x -C "$dir/src"
  # What scripts/setup fetched and installed for this tree serves that one: the database engine's
  # amalgamation, and the front end's packages when its lock file is the same (linked, not copied).
  cp -r "$root/deps" "$dir/src/deps"
  if cmp -s "$root/frontend/package-lock.json" "$dir/src/frontend/package-lock.json"; then
    cp -al "$root/frontend/node_modules" "$dir/src/frontend/node_modules"
    rm -rf "$dir/src/frontend/node_modules/.cache"
  else
    (cd "$dir/src/frontend" && npm ci --no-audit --no-fund >&2)
  fi
  "$dir/src/scripts/build-frontend" >&2
  read -r -a flags <"$build_dir/.pelmor-cmake-flags"
  cmake -S "$dir/src" -B "$before_dir" "${flags[@]}" >/dev/null
  cmake --build "$before_dir" -j "${JOBS:-4}" --target pelmor pelmor-invoke >&2
}
