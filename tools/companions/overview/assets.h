// The page's own style and script, page.css and page.js of this folder, built into the
// program (embed.cmake) so that the page needs no file beside it.
#pragma once

extern const char kPageStyle[];
extern const char kPageScript[];
