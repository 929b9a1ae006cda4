/*
 * Answers the game's host calls on the desktop by logging them instead of performing them. The
 * handler table is filled once, in the constructor; a call then runs its handler, which turns the
 * arguments into one line of text, hands that to record() and returns a fixed answer. The history
 * and the window size live in file-level variables, not in the handler object, so the free
 * functions at the end read them without needing the installed instance.
 */
#include "DesktopHost.h"

#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "Services/NativeBridge.h"
#include "base/Log.h"
#include "platform/HostCall.h"
#include "platform/TableHostCall.h"

namespace {
constexpr const char* kTag = "DesktopHost";

using ke::HostArg;
using ke::HostResult;
using Args = std::vector<HostArg>;

// Oldest request at the front. Only record() adds to it, which keeps it at kDesktopHostHistory
// entries or fewer.
std::deque<DesktopHostRequest> s_requests;
ke::Size s_windowSize;

// Host texts come from the game (share texts with line breaks); one request
// stays one log line.
std::string oneLine(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            // Tabs and other control bytes end up here. Without the cast, UTF-8 bytes from 0x80 up
            // would be negative where char is signed, count as below 0x20, and turn every
            // non-ASCII letter into question marks.
            out += '?';
        } else {
            out += c;
        }
    }
    return out;
}

void record(const char* method, const std::string& line) {
    // The line goes through "%s" because it can hold game text: a share text with "100%" in it
    // must not be read as a format.
    ke::logTagged(ke::LogPriority::Debug, kTag, "%s", line.c_str());
    // Makes room before adding: with 64 entries held, the front one goes and the push brings the
    // count back to 64.
    if (s_requests.size() >= kDesktopHostHistory) s_requests.pop_front();
    s_requests.push_back(DesktopHostRequest{method, line});
}

// Marks the call as handled and leaves the other fields at their defaults, which is all a void
// method needs.
HostResult answered() {
    HostResult result;
    result.found = true;
    return result;
}

HostResult answeredBool(bool value) {
    HostResult result = answered();
    result.boolValue = value;
    return result;
}

// Argument i as text/number; the table fixes the types, these only guard
// against a request that does not carry them.
std::string str(const Args& args, size_t i) {
    return i < args.size() ? oneLine(args[i].s) : std::string();
}
long long num(const Args& args, size_t i) {
    return i < args.size() ? static_cast<long long>(args[i].i) : 0;
}
float flt(const Args& args, size_t i) {
    return i < args.size() ? args[i].f : 0.0f;
}

class DesktopHost : public ke::TableHostCall {
public:
    DesktopHost() {
        app("onSceneEnter", "(I)V", [](const Args& a) { return "scene " + std::to_string(num(a, 0)); });
        // Registered through add() rather than app() because it also has to store the size.
        add(kHostAppClass, "setWindowSize", "(FF)V", [](const Args& a) {
            s_windowSize = ke::Size(flt(a, 0), flt(a, 1));
            // Large enough: %g prints a float in at most 12 characters ("-1.23457e-38"), so the
            // line needs no more than 12 + 12 + 3 + 12 characters and the terminator, 40 bytes.
            char line[64];
            snprintf(line, sizeof line, "window size %g x %g", flt(a, 0), flt(a, 1));
            record("setWindowSize", line);
            return answered();
        });
        app("rankingShowLeaderBoard", "(I)V",
            [](const Args& a) { return "ranking board " + std::to_string(num(a, 0)) + " shown"; });
        app("rankingReportScore", "(JI)V", [](const Args& a) {
            return "ranking score " + std::to_string(num(a, 0)) + " board " + std::to_string(num(a, 1));
        });
        app("launchWebView", "(Ljava/lang/String;)V", [](const Args& a) { return "web view: " + str(a, 0); });
        app("addWebView", "(Ljava/lang/String;)V",
            [](const Args& a) { return "add web view: " + str(a, 0); });
        app("closeWebView", "()V", [](const Args&) { return std::string("close web view"); });
        app("launchTwitterWithMessage", "(Ljava/lang/String;)V",
            [](const Args& a) { return "share text: " + str(a, 0); });
        app("launchTwitterWithImage", "(Ljava/lang/String;Ljava/lang/String;)V",
            [](const Args& a) { return "share text: " + str(a, 0) + " image: " + str(a, 1); });
        app("oauthLaunchTwitterWithMessage", "(Ljava/lang/String;)V",
            [](const Args& a) { return "oauth share text: " + str(a, 0); });
        app("oauthLaunchTwitterWithImage", "(Ljava/lang/String;Ljava/lang/String;)V",
            [](const Args& a) { return "oauth share text: " + str(a, 0) + " image: " + str(a, 1); });
        app("showReviewPopup", "()V", [](const Args&) { return std::string("review popup"); });
        app("showReview", "()V", [](const Args&) { return std::string("review"); });
        app("reportFlurryWithGameCount", "(I)V",
            [](const Args& a) { return "analytics game count " + std::to_string(num(a, 0)); });
        app("reportFlurryWithEvent", "(Ljava/lang/String;)V",
            [](const Args& a) { return "analytics event: " + str(a, 0); });
        app("showOptionalAd", "(I)V",
            [](const Args& a) { return "interstitial ad for play count " + std::to_string(num(a, 0)); });
        app("showOptionalAdRank", "()V", [](const Args&) { return std::string("interstitial ad"); });
        app("showPopAdInterstitialWithTag", "(Ljava/lang/String;)V",
            [](const Args& a) { return "pop-up interstitial: " + str(a, 0); });
        appBool("showPopAdReviewRequestWithTag", "(Ljava/lang/String;)Z", false,
                [](const Args& a) { return "pop-up review request: " + str(a, 0); });
        app("showIndicator", "()V", [](const Args&) { return std::string("indicator shown"); });
        app("hideIndicator", "()V", [](const Args&) { return std::string("indicator hidden"); });
        app("showHintAlert", "(Ljava/lang/String;I)V", [](const Args& a) {
            return "hint alert: " + str(a, 0) + " (" + std::to_string(num(a, 1)) + ")";
        });
        appBool("getIsConnected", "()Z", true, [](const Args&) { return std::string("network: connected"); });
        appBool("permissionCheckExternalStorage", "()Z", false,
                [](const Args&) { return std::string("storage permission check: not granted"); });
        appBool("requestPermissionExternalStorage", "()Z", false,
                [](const Args&) { return std::string("storage permission request: not granted"); });

        incentiveBool("showVideoAdStir", "reward video: none to show");
        incentiveBool("isEnableShowVideoAdStir", "reward video available: no");
        // Returns a string, so incentiveBool() does not fit; the text of the answer stays at its
        // default.
        add(kHostIncentiveClass, "getIncentiveVideoAdType", "()Ljava/lang/String;", [](const Args&) {
            record("getIncentiveVideoAdType", "reward video type: none");
            return answered();
        });
    }

private:
    using Describe = std::function<std::string(const Args&)>;

    void add(const char* cls, const char* method, const char* signature,
             std::function<HostResult(const Args&)> handler) {
        registerHandler(cls, method, signature, std::move(handler));
    }

    // The handler keeps the method pointer, not a copy of the name, so callers must pass a string
    // literal or something else that outlives the host. The description is built anew at each
    // call, from that call's arguments.
    void app(const char* method, const char* signature, Describe describe) {
        add(kHostAppClass, method, signature, [method, describe](const Args& a) {
            record(method, describe(a));
            return answered();
        });
    }

    void appBool(const char* method, const char* signature, bool answer, Describe describe) {
        add(kHostAppClass, method, signature, [method, answer, describe](const Args& a) {
            record(method, describe(a));
            return answeredBool(answer);
        });
    }

    // The line is fixed at registration and held as a pointer, so it too must outlive the host.
    void incentiveBool(const char* method, const char* line) {
        add(kHostIncentiveClass, method, "()Z", [method, line](const Args&) {
            record(method, line);
            return answeredBool(false);
        });
    }
};

}  // namespace

void installDesktopHost() {
    s_requests.clear();
    // Handlers write to file-level state, so a second install would otherwise still report the
    // size set under the first.
    s_windowSize = ke::Size::ZERO;
    ke::HostCallService::setInstance(new DesktopHost());
}

// Returns a copy, so requests that arrive later do not change a list the caller already holds.
std::vector<DesktopHostRequest> getDesktopHostRequests() {
    return std::vector<DesktopHostRequest>(s_requests.begin(), s_requests.end());
}

// Leaves the window size alone; only installDesktopHost() resets that.
void clearDesktopHostRequests() {
    s_requests.clear();
}

ke::Size getDesktopHostWindowSize() {
    return s_windowSize;
}
