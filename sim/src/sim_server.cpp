#include "sim_server.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <httplib.h>

#include "faults.h"
#include "form_body.h"
#include "journal.h"
#include "reply.h"
#include "request_context.h"
#include "router.h"
#include "store_state.h"
#include "utc_time.h"

namespace sim {
namespace {

using json = nlohmann::json;

// The HTTP library refuses a longer body with 413, which the error handler below words as
// "payload_too_large".
constexpr size_t kMaxBody = 1024 * 1024;
constexpr size_t kMaxLoggedPath = 200;

// Query parameters of the store's resources; anything else a caller puts in
// a query is left out of the journal, as it could be a credential.
const char* const kJournalledParameters[] = {"cursor", "pageSize", "since"};
// Top-level body members that are never journalled as they are.
const char* const kMaskedMembers[] = {"ticket", "token", "access_token", "refresh_token", "apiKey", "code_verifier"};

struct status_code {
    int status;
    const char* code;
};
const status_code kFaultCodes[] = {
    {429, "rate_limited"},       {500, "internal_error"},  {502, "bad_gateway"},
    {503, "service_unavailable"}, {504, "gateway_timeout"},
};

// A status outside the table gets the general code: 503 gives "service_unavailable", 418 gives
// "injected_fault".
std::string default_fault_code(int status) {
    for (const auto& entry : kFaultCodes) {
        if (entry.status == status) return entry.code;
    }
    return "injected_fault";
}

// fault.status must be set; handle() calls this only then. A body given by the rule is sent as
// written, and the code then goes only to the journal and log, for a status of 300 and above.
sim_reply fault_reply(const fault_rule& fault, reply_style style) {
    const std::string code = fault.error_code.empty() ? default_fault_code(*fault.status) : fault.error_code;
    sim_reply reply;
    if (fault.body) {
        reply.status = *fault.status;
        reply.body = *fault.body;
        if (reply.status >= 300) reply.error_code = code;
    } else {
        reply = refusal_reply(style, *fault.status, code, "injected fault");
    }
    if (fault.retry_after) reply.headers.emplace_back("Retry-After", std::to_string(*fault.retry_after));
    return reply;
}

// The methods whose body the HTTP library reads when a request has one.
bool method_with_body(const std::string& method) {
    for (const char* name : {"POST", "PUT", "PATCH", "DELETE"}) {
        if (method == name) return true;
    }
    return false;
}

// Each level of nesting uses up one of depth, scalars included: with depth 1, [[]] passes but
// [[1]] fails, as the number lands at -1. The recursion ends there too, however deep the value
// goes on.
bool within_depth(const json& value, int depth) {
    if (depth < 0) return false;
    if (value.is_object() || value.is_array()) {
        for (const auto& item : value) {
            if (!within_depth(item, depth - 1)) return false;
        }
    }
    return true;
}

// Works on a parsed copy, so the masks do not touch the request itself. OAuth bodies are left out
// whole, and a body that does not parse is noted by its size alone, so that its content stays out
// of the journal.
json journal_body(const httplib::Request& request, reply_style style) {
    if (style != reply_style::rest || request.body.empty()) return nullptr;
    json body = json::parse(request.body, nullptr, false);
    if (body.is_discarded()) return "(" + std::to_string(request.body.size()) + " bytes, not JSON)";
    if (!within_depth(body, 6)) return "(JSON nested too deep to record)";
    if (body.is_object()) {
        for (const char* name : kMaskedMembers) {
            // The test comes first because body[name] would add a member that was not sent.
            if (body.contains(name)) body[name] = "(masked)";
        }
    }
    return body;
}

json journal_query(const httplib::Request& request, reply_style style) {
    if (style != reply_style::rest) return nullptr;
    json query = json::object();
    try {
        for (const auto& [name, value] : read_query(request)) {
            for (const char* known : kJournalledParameters) {
                if (name == known) query[name] = value;
            }
        }
    } catch (const refusal&) {
        return nullptr;
    }
    return query.empty() ? json(nullptr) : query;
}

// Bytes of a request path as the log shows them: printable ASCII, every
// other byte escaped, so that no caller can write into the log's lines.
std::string printable(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // The limit is tested before each byte and an escape adds three characters, so the text
        // can reach 202 before the dots make it 205. A text of exactly 200 printable bytes stays
        // whole.
        if (out.size() >= kMaxLoggedPath) {
            out += "...";
            break;
        }
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

}  // namespace

// Members are built in the order declared: services is made from data, journal and faults and has
// to stay below them. A seed that cannot be used throws from data, before any server exists.
struct sim_server::impl {
    impl(const json& seed, sim_options opts) : options(opts), data(seed) {
        add_oauth_routes(routes);
        add_runtime_routes(routes);
        add_publisher_routes(routes);
        add_moderation_routes(routes);
        add_server_report_routes(routes);
        add_admin_routes(routes);
    }

    void log(const std::string& method, const std::string& path, int status, int64_t duration_ms,
             const std::string& caller, const std::string& error_code, bool fault) {
        if (!options.log) return;
        std::ostringstream line;
        line << "quorvel-store-sim: " << utc_now_text() << ' ' << printable(method) << ' ' << printable(path) << ' '
             << status << ' ' << duration_ms << "ms";
        if (!caller.empty()) line << ' ' << printable(caller);
        if (!error_code.empty()) line << " error=" << printable(error_code);
        if (fault) line << " fault";
        line << '\n';
        const std::string text = line.str();
        // The line is complete before the lock is taken, and a single write under the lock keeps
        // the lines of concurrent requests apart.
        std::lock_guard<std::mutex> lock(log_mutex);
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }

    sim_options options;
    store data;
    request_journal journal;
    fault_list faults;
    sim_services services{data, journal, faults};
    router routes;
    std::mutex log_mutex;
};

sim_server::sim_server(const json& seed, sim_options options)
    : impl_(std::make_unique<impl>(seed, options)), server_(std::make_unique<httplib::Server>()) {
    auto handler = [this](const httplib::Request& request, httplib::Response& response) { handle(request, response); };
    // Unlike ".", this class matches line breaks too, so no path falls through to the library's
    // own 404.
    const std::string any = R"([\s\S]*)";
    server_->Get(any, handler);
    server_->Post(any, handler);
    server_->Put(any, handler);
    server_->Patch(any, handler);
    server_->Delete(any, handler);
    server_->Options(any, handler);
    server_->set_payload_max_length(kMaxBody);
    // A request without Content-Length or Transfer-Encoding has an empty body
    // (curl -X POST sends one so); the HTTP library would instead read such a
    // body until the client closes, and answer 400 after its read time-out.
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        if (!method_with_body(request.method) || request.has_header("Content-Length") ||
            request.has_header("Transfer-Encoding")) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        handle(request, response);
        return httplib::Server::HandlerResponse::Handled;
    });
    // Address reuse only: the HTTP library's default also sets SO_REUSEPORT,
    // which would let a second simulator share a port instead of failing.
    server_->set_socket_options([](socket_t sock) {
#ifdef _WIN32
        // On Windows SO_REUSEADDR would let another socket take the port: exclusive use instead.
        const BOOL yes = TRUE;
        setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
#else
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
    });
    // Errors that the HTTP layer produces itself (a body too large, a
    // request it cannot read) get the store's error form too.
    const httplib::Server::HandlerWithResponse on_error = [this](const httplib::Request& request,
                                                                 httplib::Response& response) {
        // The library also calls this for error replies that handle() wrote; those that have a
        // body pass unchanged.
        if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        const std::string code = response.status == 413 ? "payload_too_large" : "bad_request";
        const sim_reply reply = error_reply(response.status, code, "the request could not be read");
        response.set_content(reply.body, reply.content_type.c_str());
        // handle() did not run for such a request, so it is logged here and gets no journal entry.
        impl_->log(request.method, request.target.substr(0, request.target.find('?')), response.status, 0, "", code,
                   false);
        return httplib::Server::HandlerResponse::Handled;
    };
    server_->set_error_handler(on_error);
    // handle() turns the exceptions of a route into replies itself; this takes what escapes around
    // that, such as a failure while the reply is copied into the response.
    server_->set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        const sim_reply reply = error_reply(500, "internal_error", "the simulator failed on this request");
        response.status = reply.status;
        response.set_content(reply.body, reply.content_type.c_str());
    });
}

sim_server::~sim_server() { stop(); }

int sim_server::bind() {
    const int wanted = impl_->options.port;
    if (wanted == 0) {
        port_ = server_->bind_to_any_port("127.0.0.1");
    } else {
        port_ = server_->bind_to_port("127.0.0.1", wanted) ? wanted : -1;
    }
    if (port_ <= 0) port_ = -1;
    return port_;
}

bool sim_server::run() { return server_->listen_after_bind(); }

int sim_server::start() {
    if (bind() < 0) return -1;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Waits up to about five seconds, so that the port is returned only once the server runs.
    // After a time-out the thread still exists and is left for stop() to join.
    for (int i = 0; i < 5000 && !server_->is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return server_->is_running() ? port_ : -1;
}

// Can be called again, as the destructor does after an explicit stop(): joinable() is false once
// joined, and also when run() served on the caller's thread. The join has to come before the
// members are destroyed, as the handlers use impl_.
void sim_server::stop() {
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
}

void sim_server::handle(const httplib::Request& request, httplib::Response& response) {
    impl& self = *impl_;
    const auto started = std::chrono::steady_clock::now();
    const std::string raw_path = request.target.substr(0, request.target.find('?'));
    const bool admin = raw_path.compare(0, 6, "/_sim/") == 0;
    // HEAD is routed as GET, while the journal and log keep the method as sent.
    const std::string method = request.method == "HEAD" ? "GET" : request.method;
    // A first choice from the path, for requests that match no route; the style of a matched route
    // replaces it.
    reply_style style = raw_path.compare(0, 9, "/connect/") == 0 ? reply_style::oauth : reply_style::rest;
    // Declared outside the try block, so that a caller recorded before a refusal still reaches the
    // journal and log.
    request_context ctx{request, {}, self.services, {}};
    sim_reply reply;
    bool faulted = false;
    try {
        route_match match = self.routes.match(method, raw_path);
        if (match.found != nullptr) style = match.found->style;
        std::optional<fault_rule> fault;
        if (!admin) {
            // Asked before the match is used, so a fault can also hit an unknown path. Requests
            // under "/_sim/" leave the fault list alone and are not delayed.
            fault = self.faults.take(method, raw_path);
            faulted = fault.has_value();
            const int delay = self.options.latency_ms + (fault ? fault->delay_ms : 0);
            if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        }
        // A fault without a status only delays: with latency_ms 20 and delay_ms 100 the route
        // answers as usual after 120 ms.
        if (fault && fault->status) {
            reply = fault_reply(*fault, style);
        } else if (match.found != nullptr) {
            ctx.captures = std::move(match.captures);
            reply = match.found->handler(ctx);
        } else if (match.path_known) {
            reply = refusal_reply(style, 405, "method_not_allowed", "the resource does not take this method");
        } else {
            reply = refusal_reply(style, 404, "not_found", "no such resource");
        }
    } catch (const refusal& refused) {
        reply = refusal_reply(style, refused.status, refused.code, refused.message);
    } catch (const std::bad_alloc&) {
        reply = refusal_reply(style, 503, "out_of_memory", "the simulator ran out of memory");
    } catch (...) {
        reply = refusal_reply(style, 500, "internal_error", "the simulator failed on this request");
    }

    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) response.set_header(name, value);
    response.set_content(reply.body, reply.content_type.c_str());

    // The added delay counts, as the clock started before it. The library sends the reply after
    // handle() returns, so the journal entry is in place before the client can read the reply.
    const auto duration = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    try {
        if (!admin) {
            journal_entry entry;
            entry.time = utc_now_text();
            entry.method = request.method;
            entry.path = raw_path;
            entry.query = journal_query(request, style);
            entry.status = reply.status;
            entry.error_code = reply.error_code;
            entry.duration_ms = duration.count();
            entry.caller = ctx.caller;
            entry.fault = faulted;
            entry.body = journal_body(request, style);
            self.journal.add(std::move(entry));
        }
        self.log(request.method, raw_path, reply.status, duration.count(), ctx.caller, reply.error_code, faulted);
    } catch (...) {
        // The reply is written; losing its journal entry must not lose the reply.
    }
}

json load_seed_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot open the data file " + path);
    std::ostringstream text;
    text << file.rdbuf();
    // The parser is told not to throw, so that the error can name the file; an empty file ends
    // here too.
    json seed = json::parse(text.str(), nullptr, false);
    if (seed.is_discarded()) throw std::runtime_error("the data file " + path + " is not valid JSON");
    return seed;
}

}  // namespace sim
