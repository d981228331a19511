#include "shell/window.h"

#include <gtest/gtest.h>

TEST(ChooseScale, TheSettingFirstThenXftDpiThenTheScreensSize) {
  struct Case {
    const char* setting;
    const char* resources;
    int w, h, mm, scale;
  };
  const Case cases[] = {
      {"1", "Xft.dpi:\t192\n", 3840, 2160, 600, 1},  // the setting is taken as it is
      {"2", nullptr, 800, 600, 0, 2},
      {"3", nullptr, 1024, 768, 300, 3},
      {"4", "Xft.dpi:\t192\n", 3840, 2160, 600, 2},  // not a scale: as if unset
      {"x", nullptr, 1920, 1080, 508, 1},
      {"", nullptr, 3840, 2160, 600, 2},
      {nullptr, "Xft.dpi:\t144\n", 1920, 1080, 508, 2},   // 144 is enough
      {nullptr, "Xft.dpi: 143.9\n", 3840, 2160, 600, 1},  // the resource wins over the size
      {nullptr, "Xcursor.size:\t24\nXft.dpi:\t192\nXft.hinting:\t1\n", 1920, 1200, 0, 2},
      {nullptr, "XTerm.Xft.dpi:\t192\n", 1920, 1080, 508, 1},  // another program's resource
      {nullptr, "Xcursor.size:\t24\n", 3840, 2160, 600, 2},    // 162 dpi by the size
      {nullptr, nullptr, 1920, 1080, 508, 1},                  // 96 dpi
      {nullptr, nullptr, 1920, 1080, 0, 1},                    // no size known
      {nullptr, "Xft.dpi:\t192\n", 960, 1080, 0, 1},           // twice the window does not fit
      {nullptr, "Xft.dpi:\t192\n", 1000, 800, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting ? c.setting : "unset") + " " + (c.resources ? c.resources : "-") + " " +
                 std::to_string(c.w));
    EXPECT_EQ(chooseScale(c.setting, c.resources, c.w, c.h, c.mm), c.scale);
  }
}
