// What the three conduct report calls share: the report body, the report
// root path and the record every one of them answers with.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "transport/owned_json.h"
#include "transport/reply_shape.h"

namespace qg {

// {"explanation", "reasonCode", "requestId", "subject"}; failure
// {invalid_request} for a reason outside the table, reason "other" without an
// explanation, or any argument breaking its rule.
owned_json build_report_body(const char* request_id, const char* subject, int reason,
                             const char* explanation);

// "/api/moderation/game-reports/v1/" + game id.
std::string report_path(int game_id);

// "reportId", "state", "outcome" into result.conduct_report; the kind becomes
// conduct_report. kConductReportReads: what it reads.
extern const reply_shape kConductReportReads;
void read_conduct_report(qg_result& result, const nlohmann::json& data);

}  // namespace qg
