#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "platform/process_launch.h"
#include "quorvel_game.h"

namespace qg::platform {
namespace {

// ShellExecuteW may hand the URL to a shell extension that needs COM; the
// apartment is left as found when the thread had one already.
class com_apartment {
public:
    com_apartment() noexcept
        : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~com_apartment() {
        if (SUCCEEDED(result_)) ::CoUninitialize();
    }
    com_apartment(const com_apartment&) = delete;
    com_apartment& operator=(const com_apartment&) = delete;

private:
    HRESULT result_;
};

}  // namespace

int launch_browser(const std::string& url) noexcept {
    try {
        const std::wstring wide(url.begin(), url.end());  // visible ASCII: one unit per byte
        const com_apartment apartment;
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        // The shell may finish starting the browser on a thread of its own
        // instead of holding the game's; it shows no dialog of its own.
        info.fMask = SEE_MASK_ASYNCOK | SEE_MASK_FLAG_NO_UI;
        info.lpVerb = L"open";
        info.lpFile = wide.c_str();
        info.nShow = SW_SHOWNORMAL;
        return ::ShellExecuteExW(&info) ? QG_OK : QG_TRANSPORT;
    } catch (...) {
        return QG_TRANSPORT;
    }
}

}  // namespace qg::platform

#endif  // _WIN32
