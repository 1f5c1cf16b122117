// Reading only what a call reads gives the result of reading the whole
// reply: the first input byte picks the operation (as for the reply fuzzer,
// whose corpus this one starts from), the rest is a 200 reply that goes
// through the operation's reader on the whole document and on the document
// its table builds, in one block and in blocks of 3 bytes; every field of the
// results must match. No network: the plans come from a queue never run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "fuzz_check.h"
#include "quorvel_game.h"
#include "reply_reading.h"

namespace {

struct fixture {
    qg_test::reply_handles handles;
    qg_queue* queue = nullptr;
    fixture() { FUZZ_CHECK(qg_queue_create(&queue) == QG_OK); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static fixture f;
    const size_t operation = static_cast<uint8_t>(data[0] - 'a') % qg_test::operation_count();
    qg::call_plan* plan = qg_test::plan_of(operation, f.queue, f.handles);
    FUZZ_CHECK(plan != nullptr);
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string whole = qg_test::read_through(*plan, qg_test::blocks_of(body, 0), nullptr);
    for (size_t block : {0, 3}) {
        const std::string shaped = qg_test::read_through(*plan, qg_test::blocks_of(body, block), plan->reads);
        if (shaped != whole) std::fprintf(stderr, "whole:  %s\nshaped: %s\n", whole.c_str(), shaped.c_str());
        FUZZ_CHECK(shaped == whole);
    }
    qg_queue_cancel_all(f.queue);
    qg_queue_run(f.queue, 0);
    while (qg_queue_pending(f.queue) > 0) {
        qg_call_id id = 0;
        qg_result_free(qg_queue_next(f.queue, &id));
    }
    return 0;
}
