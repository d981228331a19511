#include "tabs/address/display.h"

#include <cstdio>

#include "shell/editor.h"
#include "shell/mapdraw.h"
#include "shell/screen.h"
#include "shell/shell.h"
#include "store/create.h"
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
  drawRecordMap(app, n > kPostCodeLine ? lines[kPostCodeLine] : std::string_view());
}

void drawRecordMap(const AppState& app, std::string_view postalCode) {
  drawCoastline(app.postAreaMap);
  // The first two characters of the postal code give the post area; NEW's placeholder
  // is no postal code.
  if (postalCode.size() >= 2 && !holdsNewPlaceholder(kPostCodeLine, postalCode))
    drawPostArea(app.postAreaMap,
                 static_cast<unsigned char>(postalCode[0]) << 8 | static_cast<unsigned char>(postalCode[1]));
}
