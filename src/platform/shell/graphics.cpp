#include "platform/shell/graphics.h"

#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <system_error>

namespace pelmor::shell {
namespace {

constexpr const char* GDK_GL_VARIABLE = "GDK_GL";
constexpr const char* GDK_GL_OFF = "disable";

bool s_environment_is_ours = false;

}  // namespace

Gpu find_gpu(const std::filesystem::path& dri_dir) {
    std::error_code error;
    std::filesystem::directory_iterator entries(dri_dir, error);
    if (error)
        return Gpu::Absent;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        // The card nodes need a display master; a render node is what an unprivileged renderer
        // opens, so it is the one that tells whether WebKit can draw with the GPU.
        if (name.starts_with("renderD") && ::access(entry.path().c_str(), R_OK | W_OK) == 0)
            return Gpu::Present;
    }
    return Gpu::Absent;
}

Gpu machine_gpu() {
    // Looked for once: the environment made before GTK starts and the view's settings then follow
    // the same answer.
    static const Gpu s_gpu = [] {
#ifdef PELMOR_TEST_HOOKS
        if (const char* dir = std::getenv("PELMOR_TEST_DRI_DIR"))
            return find_gpu(dir);
#endif
        return find_gpu("/dev/dri");
    }();
    return s_gpu;
}

void prepare_graphics_environment(Gpu gpu) {
    if (gpu == Gpu::Present || std::getenv(GDK_GL_VARIABLE) != nullptr)
        return;
    s_environment_is_ours = ::setenv(GDK_GL_VARIABLE, GDK_GL_OFF, /*overwrite=*/0) == 0;
}

bool graphics_environment_is_ours() { return s_environment_is_ours; }

ViewGraphics view_graphics(Gpu gpu) {
    if (gpu == Gpu::Present)
        return {ViewGraphics::Acceleration::Always, /*webgl=*/true};
    return {ViewGraphics::Acceleration::Never, /*webgl=*/false};
}

void apply_graphics_settings(WebKitSettings* settings, Gpu gpu) {
    const ViewGraphics graphics = view_graphics(gpu);
    webkit_settings_set_hardware_acceleration_policy(settings, graphics.acceleration == ViewGraphics::Acceleration::Always
                                                                   ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                   : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_webgl(settings, graphics.webgl ? TRUE : FALSE);
}

}  // namespace pelmor::shell
