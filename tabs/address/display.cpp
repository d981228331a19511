#include "tabs/address/display.h"

#include <cstdio>

#include "shell/editor.h"
#include "shell/mapdraw.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/namelines.h"
#include "store/store.h"
#include "tabs/panels.h"

void clearRecordPanel(AppState& app) {
  clearPanel(app.editor, kNameLinePanel);
  char s[64];
  const Store& store = *app.store;
  int n = std::snprintf(s, sizeof s, "%i of %i [%i+%i]", app.record, store.recordCount, store.indexCount,
                        store.deletedCount);
  colour(kText);
  text(124, 70, s, n);
}

void showRecord(AppState& app) {
  clearRecordPanel(app);
  std::string lines[kNameLines];
  int n = readFormLines(*app.store, app.record, lines);
  colour(kText);
  for (int i = 0; i < n; ++i) text(124, 88 + 18 * i, lines[i].data(), static_cast<int>(lines[i].size()));
  drawCoastline(app.postAreaMap);
  // The first two characters of the postal code give the post area.
  if (n > kPostCodeLine && lines[kPostCodeLine].size() >= 2) {
    const std::string& pc = lines[kPostCodeLine];
    drawPostArea(app.postAreaMap, static_cast<unsigned char>(pc[0]) << 8 | static_cast<unsigned char>(pc[1]));
  }
}
