// The two call frames: run_service_call around every service function, and
// run_open_call around every function that opens a handle or a sign-in.
// Nothing escapes either of them.
#pragma once

#include <memory>
#include <new>

#include "core/failure.h"
#include "core/open_detail.h"
#include "core/result.h"

namespace qg {

// Runs the operation on a result that exists already and turns every way it
// can fail into the result's error; false when memory ran out (the result is
// then the caller's to delete).
template <typename Operation>
bool run_in_frame(qg_result& result, Operation&& operation) noexcept {
    try {
        operation(result);
    } catch (const failure& f) {
        result.error = f.category;
        if (f.http_status != 0) result.http_status = f.http_status;
        result.retry_after = f.retry_after;
        return keep_detail(result, f.detail.view());
    } catch (const std::bad_alloc&) {
        return false;
    } catch (...) {
        result.error = QG_PROTOCOL;
        return keep_detail(result, {});
    }
    return true;
}

// Creates the result, runs the operation, and turns every way the operation
// can fail into an error result (or NULL when memory ran out).
template <typename Operation>
qg_result* run_service_call(Operation&& operation) noexcept {
    qg_result* result = nullptr;
    try {
        result = new qg_result();  // the string store allocates as it is built
    } catch (...) {
        return nullptr;
    }
    if (!run_in_frame(*result, operation)) {
        delete result;
        return nullptr;
    }
    return result;
}

// The open protocol: NULL out is invalid_request, *out is NULL unless the
// object was built, a failure returns its category, and anything else (out of
// memory included) returns `catch_all`: transport for the client handles,
// protocol for a sign-in. Each refusal's detail is kept for qg_open_detail;
// a successful open clears it.
template <typename Object, typename Build>
int run_open_call(Object** out, qg_error catch_all, Build&& build) noexcept {
    if (out == nullptr) {
        keep_open_detail(QG_INVALID_REQUEST, "the out-parameter is NULL");
        return QG_INVALID_REQUEST;
    }
    *out = nullptr;
    try {
        auto object = std::make_unique<Object>();
        build(*object);
        *out = object.release();
        clear_open_detail();
        return QG_OK;
    } catch (const failure& f) {
        keep_open_detail(f.category, f.detail.view());
        return f.category;
    } catch (const std::bad_alloc&) {
        keep_open_detail(catch_all, "memory ran out");
        return catch_all;
    } catch (...) {
        keep_open_detail(catch_all, "an internal step failed");
        return catch_all;
    }
}

}  // namespace qg
