#pragma once
// Measurement hooks for the start-up benchmark (bench/). Compiled to nothing unless the build
// has test hooks; even then they act only when PELMOR_BENCH_PROBE is set in the environment.
// Main thread only.

#include <gtk/gtk.h>

namespace pelmor::shell::probe {

// Arms the first-paint measurement on the main window.
void watch_first_paint(GtkWidget* window);
// The page finished loading: the next frame painted after it counts as the first paint.
void note_load_finished(GtkWidget* window);
void note_served();

}  // namespace pelmor::shell::probe
