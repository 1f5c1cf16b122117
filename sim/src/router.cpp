/*
 * Keeps the route table and finds the row for a request. Patterns are split once, in add, and
 * match splits the request path with the same function, so the two compare segment by segment.
 * Rows are tried in the order they were added, and the first that fits both path and method wins.
 * The result points into routes_, so it must be used before any later add.
 */
#include "router.h"

#include "url_text.h"

namespace sim {
namespace {

std::vector<std::string> split_path(const std::string& path) {
    std::vector<std::string> segments;
    size_t start = 1;  // paths begin with '/'
    // The <= lets a trailing slash yield an empty last segment: "/a/" gives "a" and "", so it does
    // not match the pattern "/a".
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        segments.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return segments;
}

}  // namespace

void router::add(const route_row* rows, size_t count, reply_style style) {
    for (size_t i = 0; i < count; ++i) {
        routes_.push_back(route{rows[i].method, split_path(rows[i].pattern), rows[i].handler, style});
    }
}

route_match router::match(const std::string& method, const std::string& raw_path) const {
    route_match result;
    if (raw_path.empty() || raw_path[0] != '/') return result;
    const std::string wanted = method == "HEAD" ? "GET" : method;
    const auto segments = split_path(raw_path);
    for (const auto& candidate : routes_) {
        if (candidate.segments.size() != segments.size()) continue;
        std::vector<std::string> captures;
        bool same = true;
        for (size_t i = 0; same && i < segments.size(); ++i) {
            if (candidate.segments[i] == "{}") {
                const auto decoded = percent_decode(segments[i], false);
                same = !segments[i].empty() && decoded.has_value();
                if (same) captures.push_back(*decoded);
            } else {
                same = candidate.segments[i] == segments[i];
            }
        }
        if (!same) continue;
        result.path_known = true;
        if (candidate.method == wanted) {
            result.found = &candidate;
            result.captures = std::move(captures);
            return result;
        }
    }
    return result;
}

}  // namespace sim
