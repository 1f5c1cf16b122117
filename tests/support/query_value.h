// Reading one parameter out of a URL's query, as a browser's callback or a
// redirect's Location carries it.
#pragma once

#include <string>

namespace qg_test {

// The value of the query parameter named exactly `name`, as written (not
// decoded); empty when absent. "xstate=" is not "state=": the name must
// follow '?' or '&'.
inline std::string query_value(const std::string& url, const std::string& name) {
    for (const char* lead : {"?", "&"}) {
        const size_t at = url.find(lead + name + "=");
        if (at == std::string::npos) continue;
        const size_t start = at + name.size() + 2;
        return url.substr(start, url.find('&', start) - start);
    }
    return {};
}

}  // namespace qg_test
