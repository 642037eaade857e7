/*
 * Builds throwaway device folders to check GPU detection, then checks the two decisions that hang
 * on its answer: how the view draws and whether GDK_GL gets set. Because find_gpu takes the folder
 * as an argument, the machine's own devices play no part. The last test works on the process-wide
 * GDK_GL, so its steps depend on their order and it unsets the variable at the end.
 */
#include "platform/shell/graphics.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>


namespace pelmor::shell {
namespace {

namespace fs = std::filesystem;

TEST(Graphics, OnlyARenderNodeCountsAsAGpu) {
    const struct {
        const char* name;
        std::vector<std::string> nodes;
        Gpu expected;
    } cases[] = {
        {"no folder", {}, Gpu::Absent},
        {"an empty folder", {"."}, Gpu::Absent},
        {"a card node only (needs a display master)", {"card0", "by-path"}, Gpu::Absent},
        {"a render node", {"card0", "renderD128"}, Gpu::Present},
        {"a second render node", {"renderD129"}, Gpu::Present},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The process id keeps test binaries running side by side out of one another's folder. The
        // removal that follows clears what an aborted run with the same id may have left.
        const fs::path dir = fs::temp_directory_path() / ("pelmor-dri-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        // An empty list leaves the folder missing, while "." creates it and adds no file, so the
        // two cases stay distinct.
        if (!c.nodes.empty())
            fs::create_directories(dir);
        for (const auto& node : c.nodes)
            if (node != ".")
                std::ofstream(dir / node) << "";
        EXPECT_EQ(find_gpu(dir), c.expected);
        fs::remove_all(dir);
    }
}

TEST(Graphics, TheViewDrawsWithTheGpuOnlyWhenThereIsOne) {
    // WebKit's own default, "on demand", would still start the accelerated compositor without a GPU.
    const ViewGraphics without = view_graphics(Gpu::Absent);
    EXPECT_EQ(without.acceleration, ViewGraphics::Acceleration::Never);
    EXPECT_FALSE(without.webgl);
    const ViewGraphics with = view_graphics(Gpu::Present);
    EXPECT_EQ(with.acceleration, ViewGraphics::Acceleration::Always);
    EXPECT_TRUE(with.webgl);
}

TEST(Graphics, GtksGlIsTurnedOffWithoutAGpuUnlessTheUserChoseOtherwise) {
    // With a GPU, WebKit shows its accelerated frames through GTK's GL.
    ::unsetenv("GDK_GL");
    prepare_graphics_environment(Gpu::Present);
    EXPECT_EQ(std::getenv("GDK_GL"), nullptr);
    // The user's own value stays, and is not taken for the shell's.
    ::setenv("GDK_GL", "gles", 1);
    prepare_graphics_environment(Gpu::Absent);
    EXPECT_STREQ(std::getenv("GDK_GL"), "gles");
    EXPECT_FALSE(graphics_environment_is_ours());

    ::unsetenv("GDK_GL");
    // With the variable unset the call may write its own value and claim it.
    prepare_graphics_environment(Gpu::Absent);
    EXPECT_STREQ(std::getenv("GDK_GL"), "disable");
    EXPECT_TRUE(graphics_environment_is_ours());
    ::unsetenv("GDK_GL");
}

}  // namespace
}  // namespace pelmor::shell
