// The publisher suites on the shared service fixture: the game, credentials
// and ids their requests and replies are written for.
#pragma once

#include "service_fixture.h"

namespace publisher_test {

using json = nlohmann::json;
using qg_test::argument_fault;
using qg_test::own;
using qg_test::reply_fault;
using qg_test::result_ptr;
using qg_test::with_fault;

constexpr int kGameId = 42;
constexpr const char* kApiKey = "pk-live-7";
constexpr const char* kAccessToken = "at-player-9";
constexpr const char* kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kUpperUuid = "0F8FAD5B-D9CB-469F-A165-70867728950E";
constexpr const char* kReportId = "rp_0123456789abcdef0123456789abcdef";
constexpr const char* kBanId = "gb_fedcba9876543210fedcba9876543210";

class PublisherService : public qg_test::service_test {
protected:
    PublisherService() : service_test({kGameId, kAccessToken, kApiKey}) {}
};

}  // namespace publisher_test
