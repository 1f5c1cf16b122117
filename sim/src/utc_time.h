// Time texts of replies ("...AtUtc", "asOf").
#pragma once

#include <string>

namespace sim {

// The current time as "YYYY-MM-DDTHH:MM:SSZ".
std::string utc_now_text();

}  // namespace sim
