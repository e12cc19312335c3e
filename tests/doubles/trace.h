// A record of the platform calls a run made, for tests that check order and clean-up.
#pragma once
#include <string>
#include <vector>

void trace_enable(bool on);
void trace_add(const std::string& event);
const std::vector<std::string>& trace_events();
void trace_clear();
