// Catches everything written to the process's standard output and standard
// error (file descriptors 1 and 2, from any thread or library) while it is
// active, so a test can show that the library printed nothing.
#pragma once

#include <string>

namespace qg_test {

class output_capture {
public:
    output_capture();  // starts capturing at once
    ~output_capture();
    output_capture(const output_capture&) = delete;
    output_capture& operator=(const output_capture&) = delete;

    // Restores both descriptors and returns what was written meanwhile.
    std::string finish();

private:
    int saved_out_ = -1;
    int saved_err_ = -1;
    int sink_ = -1;
};

}  // namespace qg_test
