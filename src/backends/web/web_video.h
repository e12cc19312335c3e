// The display in a web page: the picture on a canvas, the mode question and error boxes as the
// page's own screens, keys from the page. The run sequence yields to the browser while it waits
// for a flip to be shown, a sleep or an answer.
#pragma once
#include "platform/platform.h"

struct WebVideoSettings {
    // yes/no boxes: answered with this without being shown, unless it is BoxAnswer::failed.
    BoxAnswer preset_answer = BoxAnswer::failed;
};

// What the page's takeKey() returns.
constexpr int web_key_none = 0;
constexpr int web_key_escape = 1;
constexpr int web_key_other = 2;
constexpr int web_key_close = 3;

void web_video_use(const WebVideoSettings& settings);
