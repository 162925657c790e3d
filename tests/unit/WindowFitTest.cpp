#include "platform/WindowFit.h"

#include <gtest/gtest.h>

namespace {

constexpr QSize wanted{1024, 720};
constexpr QSize minimum{500, 400};
// Windows 10's border of an overlapped window in logical pixels: 31 above (title bar), 8 at the
// other edges (most of it the invisible resize border).
const QMargins windowsFrame{8, 31, 8, 8};

// Screens as users have them, in the logical pixels Qt works in: the work area, the frame, and
// where the client area must go.
TEST(WindowFitTest, ScreensAndScales)
{
    const struct {
        const char* name;
        QRect available;
        QMargins frame;
        QRect client;
    } cases[] = {
        {"1920 x 1080 at 100 %: centred at the wanted size", {0, 0, 1920, 1040}, windowsFrame, {448, 171, 1024, 720}},
        {"1366 x 768 at 100 %: shorter, title bar at the top", {0, 0, 1366, 728}, windowsFrame, {171, 31, 1024, 689}},
        {"1920 x 1080 at 150 %: a 1280 x 688 work area", {0, 0, 1280, 688}, windowsFrame, {128, 31, 1024, 649}},
        {"1920 x 1080 at 200 %: narrower and shorter", {0, 0, 960, 516}, windowsFrame, {8, 31, 944, 477}},
        {"too small even at the minimum: title bar kept on screen", {0, 0, 600, 400}, windowsFrame, {8, 31, 584, 400}},
        {"narrower than the minimum: left edge kept on screen", {0, 0, 480, 700}, windowsFrame, {8, 31, 500, 661}},
        {"taskbar on the left: the work area starts to the right", {62, 0, 1858, 1080}, windowsFrame, {479, 191, 1024, 720}},
        {"a screen left of the primary one", {-1280, 0, 1280, 984}, windowsFrame, {-1152, 143, 1024, 720}},
        {"no frame known yet: the client alone is centred", {0, 0, 1600, 1000}, {}, {288, 140, 1024, 720}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const QRect client = fitWindowFrame(test.available, test.frame, wanted, minimum);
        EXPECT_EQ(client, test.client);
        const QRect frame = client.marginsAdded(test.frame);
        // The title bar is always reachable; the whole frame is inside whenever the minimum fits.
        EXPECT_TRUE(test.available.contains(frame.topLeft()));
        if (minimum.width() + test.frame.left() + test.frame.right() <= test.available.width() &&
            minimum.height() + test.frame.top() + test.frame.bottom() <= test.available.height()) {
            EXPECT_TRUE(test.available.contains(frame));
        }
    }
}

} // namespace
