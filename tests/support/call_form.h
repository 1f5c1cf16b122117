// The two forms of every call: blocking, and started on a queue that is run
// until the call finished. A suite parametrised on the form runs each of its
// cases both ways with the same expectations of the wire and of the result.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>

#include "queue_wait.h"
#include "quorvel_game.h"

namespace qg_test {

enum class call_form { blocking, queued };

inline const char* form_name(call_form form) { return form == call_form::blocking ? "blocking" : "queued"; }
inline std::string case_name(const ::testing::TestParamInfo<call_form>& info) { return form_name(info.param); }
// How GoogleTest (and ctest's test names) show the parameter.
inline void PrintTo(call_form form, std::ostream* out) { *out << form_name(form); }

class call_form_test : public ::testing::TestWithParam<call_form> {
protected:
    ~call_form_test() override { qg_queue_free(queue_); }

    // The call in the case's form: the blocking export, or its start form on
    // the case's queue (one queue for every call of the case) run until the
    // call finished.
    template <typename... Params, typename... Args>
    qg_result* in_form(qg_result* (*blocking)(Params...), qg_call_id (*start)(qg_queue*, Params...),
                       Args&&... args) {
        if (GetParam() == call_form::blocking) return blocking(std::forward<Args>(args)...);
        if (queue_ == nullptr && qg_queue_create(&queue_) != QG_OK) {
            ADD_FAILURE() << "no queue";
            return nullptr;
        }
        const qg_call_id call = start(queue_, std::forward<Args>(args)...);
        if (call == 0) {
            ADD_FAILURE() << "the start form refused the call";
            return nullptr;
        }
        qg_result* result = qg_queue_take(queue_, call);
        finished_at_once_ = result != nullptr;
        if (result == nullptr) result = run_until_done(queue_, call).release();
        EXPECT_EQ(qg_queue_pending(queue_), 0u);
        return result;
    }

    // Whether the last call had its result before anything ran: always for
    // a blocking call, only for a refused one on a queue.
    bool finished_at_once() const { return finished_at_once_; }
    void forget_last_call() { finished_at_once_ = true; }

private:
    qg_queue* queue_ = nullptr;
    bool finished_at_once_ = true;
};

}  // namespace qg_test

// `name(args...)` in the case's form, `name_start` being its start form.
#define QG_IN_FORM(name, ...) in_form(name, name##_start, __VA_ARGS__)

// Runs every case of `suite` (a fixture on call_form_test) in both forms:
// `Suite.Case/blocking` and `Suite.Case/queued`.
#define QG_IN_BOTH_FORMS(suite)                                                                      \
    INSTANTIATE_TEST_SUITE_P(, suite, ::testing::Values(qg_test::call_form::blocking, qg_test::call_form::queued), \
                             qg_test::case_name)
