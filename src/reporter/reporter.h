// The status reporter: a client handle holding the publisher's API key, plus
// the id of the server it reports for. Never changed after opening.
#pragma once

#include "core/client_handle.h"

struct qg_reporter : qg::client_handle {
    int server_id = 0;  // at least 1
};
