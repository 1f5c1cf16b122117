// Runs one configured easy handle to its end, with cancelling that takes
// effect within milliseconds in every phase (connecting, the TLS handshake,
// waiting for the reply, a stalled body).
#pragma once

#include <curl/curl.h>

#include "transport/http_exchange.h"

namespace qg {

// How long a transfer waits for the network before it polls a cancel
// function of the caller's again.
constexpr int kCancelPollMs = 5;

// With a cancel function, drives `easy` through a multi handle of its own,
// made and destroyed here, so the connection dies with the call: between
// waits on the network the cancel function of `limits` is polled, and the
// library's own cancel object wakes the wait the moment it fires. Without
// one, curl_easy_perform. Returns libcurl's code for the
// transfer, CURLE_ABORTED_BY_CALLBACK when it was cancelled; raises failure
// {transport} when libcurl cannot run it.
CURLcode perform_transfer(CURL* easy, const call_limits& limits);

}  // namespace qg
