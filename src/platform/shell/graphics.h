#pragma once
// How the window draws: with the GPU when the machine has one, in software otherwise.
//
// Without a GPU, WebKit's accelerated compositing and WebGL would run on a software renderer
// (llvmpipe): hundreds of MiB in the web process and frames so slow that typing lags. The shell
// therefore looks for a DRM render node before GTK starts and, when there is none, turns hardware
// acceleration and WebGL off, and tells GTK not to set up GL: WebKit would otherwise have GTK load
// the GL drivers into the window's process only to learn that it may draw accelerated content,
// which it then does not. With a GPU, GTK's GL stays: WebKit shows its accelerated frames
// through it.
//
// `prepare_graphics_environment` runs before any thread starts and before gtk_init; the rest on
// the main thread.

#include <filesystem>

// WebKit's own declaration, so that the program's entry can include this header without WebKit.
typedef struct _WebKitSettings WebKitSettings;

namespace pelmor::shell {

enum class Gpu { Absent, Present };

// Present when `dri_dir` holds a render node ("renderD*") that this process may open for reading
// and writing.
[[nodiscard]] Gpu find_gpu(const std::filesystem::path& dri_dir);

// The machine's GPU as the shell sees it: /dev/dri, or PELMOR_TEST_DRI_DIR in test builds (so a
// test can show either machine), looked for on the first call and the same for the process after.
[[nodiscard]] Gpu machine_gpu();

// Without a GPU, GDK_GL=disable for this process unless the user has set GDK_GL: GTK 3 reads it
// in gtk_init (and WebKit's check for a GL context then fails at once, without loading drivers).
void prepare_graphics_environment(Gpu gpu);

// True when GDK_GL holds the value prepare_graphics_environment put there, so programs the shell
// starts can be given the user's environment without it.
[[nodiscard]] bool graphics_environment_is_ours();

// How the view draws on a machine with or without a GPU: hardware acceleration always with one,
// never without; WebGL only with one.
struct ViewGraphics {
    enum class Acceleration { Always, Never };
    Acceleration acceleration;
    bool webgl;
};
[[nodiscard]] ViewGraphics view_graphics(Gpu gpu);

// Puts view_graphics(gpu) into the view's settings.
void apply_graphics_settings(WebKitSettings* settings, Gpu gpu);

}  // namespace pelmor::shell
