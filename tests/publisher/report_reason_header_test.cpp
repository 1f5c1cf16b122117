// The public header tells games which text each report reason goes out as;
// those texts must be the ones sent.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "publisher/report_reason.h"
#include "quorvel_game.h"

namespace {

TEST(ReportReasonHeader, SaysTheTextEachReasonIsSentAs) {
    std::ifstream file(QG_PUBLIC_HEADER);
    ASSERT_TRUE(file) << QG_PUBLIC_HEADER;
    std::stringstream text;
    text << file.rdbuf();
    const std::string header = text.str();
    const std::regex entry(R"re(QG_REPORT_REASON_\w+ = (\d+),?\s*/\*\*< sent as "([^"]*)")re");
    int seen = 0;
    for (std::sregex_iterator it(header.begin(), header.end(), entry), end; it != end; ++it) {
        const int reason = std::stoi((*it)[1].str());
        const char* sent = qg::report_reason_name(reason);
        ASSERT_NE(sent, nullptr) << reason;
        EXPECT_EQ((*it)[2].str(), sent) << "reason " << reason;
        ++seen;
    }
    EXPECT_EQ(seen, QG_REPORT_REASON_OTHER + 1);
}

}  // namespace
