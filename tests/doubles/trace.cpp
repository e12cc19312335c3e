#include "doubles/trace.h"

static bool tracing = false;
static std::vector<std::string> events;

void trace_enable(bool on) { tracing = on; }
void trace_add(const std::string& event) {
    if (tracing) events.push_back(event);
}
const std::vector<std::string>& trace_events() { return events; }
void trace_clear() { events.clear(); }
