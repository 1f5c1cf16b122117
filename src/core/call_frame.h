// The call frame of every service function: creates the result, runs the
// operation, and turns every way the operation can fail into an error result
// (or NULL when memory ran out). Nothing escapes it.
#pragma once

#include <new>

#include "failure.h"
#include "result.h"

namespace qg {

template <typename Operation>
qg_result* run_service_call(Operation&& operation) noexcept {
    qg_result* result = nullptr;
    try {
        result = new qg_result();  // the string store allocates as it is built
    } catch (...) {
        return nullptr;
    }
    try {
        operation(*result);
    } catch (const failure& f) {
        result->error = f.category;
        if (f.http_status != 0) result->http_status = f.http_status;
        result->retry_after = f.retry_after;
        if (!keep_detail(*result, f.detail.view())) {
            delete result;
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        delete result;
        return nullptr;
    } catch (...) {
        result->error = QG_PROTOCOL;
        if (!keep_detail(*result, {})) {
            delete result;
            return nullptr;
        }
    }
    return result;
}

}  // namespace qg
