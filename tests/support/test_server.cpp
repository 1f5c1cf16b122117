/*
 * Runs an HTTP server on its own thread and answers requests from a script while recording them.
 * One handler takes each GET, POST, PUT, DELETE and PATCH request, appends it to the record, then
 * picks the front queued reply or, with none queued, the default. Handlers run on the server's
 * threads while the test calls the other methods, so one mutex guards the record, the queue and
 * the default reply.
 */
#include "test_server.h"

#include <chrono>
#include <stdexcept>

#include <httplib.h>

namespace qg_test {
namespace {

bool same_name(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The cast matters: tolower is undefined for a negative char other than EOF.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The first match in stored order wins. A header sent with an empty value looks the same as an
// absent one here; has_header tells them apart.
std::string recorded_request::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (same_name(key, name)) return value;
    }
    return {};
}

bool recorded_request::has_header(const std::string& name) const {
    for (const auto& entry : headers) {
        if (same_name(entry.first, name)) return true;
    }
    return false;
}

// The text goes in unescaped, so it must already be valid JSON: "[1]" gives
// {"succeeded":true,"data":[1]}.
std::string envelope(const std::string& data_json) {
    return "{\"succeeded\":true,\"data\":" + data_json + "}";
}

test_server::test_server() : server_(std::make_unique<httplib::Server>()) {
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        handle(&request, &response);
    };
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    server_->Put(".*", handler);
    server_->Delete(".*", handler);
    server_->Patch(".*", handler);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test server: no port");
    // The port is bound before the thread starts, so port_ is settled by the time a handler or the
    // test reads it.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

test_server::~test_server() {
    // Stopping makes listen_after_bind return, so the join can finish; the members the handler
    // uses must outlive that thread.
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string test_server::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void test_server::set_reply(scripted_reply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    default_reply_ = std::move(reply);
}

void test_server::set_reply(int status, std::string body) {
    scripted_reply reply;
    reply.status = status;
    reply.body = std::move(body);
    // The other overload takes the lock; holding the non-recursive mutex here as well would
    // deadlock.
    set_reply(std::move(reply));
}

void test_server::enqueue(scripted_reply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(reply));
}

std::vector<recorded_request> test_server::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

size_t test_server::request_count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.size();
}

recorded_request test_server::last_request() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.empty() ? recorded_request{} : requests_.back();
}

void test_server::clear_requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

void test_server::handle(const void* raw_request, void* raw_response) {
    const auto& request = *static_cast<const httplib::Request*>(raw_request);
    auto& response = *static_cast<httplib::Response*>(raw_response);
    recorded_request record;
    record.method = request.method;
    record.target = request.target;
    record.path = request.path;
    record.body = request.body;
    for (const auto& [name, value] : request.headers) {
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") {
            continue;  // added by the server, not sent by the client
        }
        record.headers.emplace_back(name, value);
    }
    scripted_reply reply;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before the reply goes out, so a client that has its response can already find
        // its request in the record.
        requests_.push_back(std::move(record));
        if (!queue_.empty()) {
            reply = std::move(queue_.front());
            queue_.pop_front();
        } else {
            reply = default_reply_;
        }
    }
    // Sleeps with the mutex released, so a delayed reply holds up neither other handlers nor the
    // test's reads.
    if (reply.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delay_ms));
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) response.set_header(name, value);
    response.set_content(reply.body, reply.content_type.c_str());
}

}  // namespace qg_test
