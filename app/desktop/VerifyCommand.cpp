#include "VerifyCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "ProofReplay.h"
#include "Scenes/GameApplication.h"
#include "Services/RunProof.h"
#include "assets/FileUtils.h"
#include "audio/AudioEngine.h"
#include "base/Log.h"
#include "base/ProcessReset.h"
#include "core/Director.h"
#include "core/GLView.h"
#include "render/Renderer.h"
#include "scene/Scene.h"

namespace {

constexpr float kFrameSeconds = 1.0f / 60;
// Frames a replay may take beyond the proof's own: the fade in and what a stalled run wastes
// before it is called off.
constexpr long kFrameSlack = 600;

std::string jsonText(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// The game as the verifier runs it: headless, silent, the null renderer, on a folder of its own
// for the save (a replay never reads or writes a player's scores), launched anew for each device
// frame and kept for the proofs that share it.
class Verifier {
public:
    Verifier(std::string resources, std::string writable)
        : _resources(std::move(resources)), _writable(std::move(writable)) {}

    // One proof: the JSON line's fields after "proof", and whether it verified.
    bool verify(const std::string& bytes, std::string& fields) {
        RunProof proof;
        std::string why;
        if (!RunProof::decode(bytes, proof, why)) return refuse(why, fields);
        if (proof.simulation != RunProof::simulationId()) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "unknown build: simulation %016llx, this build is %016llx",
                          (unsigned long long)proof.simulation, (unsigned long long)RunProof::simulationId());
            return refuse(buf, fields);
        }
        if (!launchFor(proof, why)) return refuse(why, fields);
        ke::Director* director = ke::Director::getInstance();
        // The last replay's run leaves at once: its own timers must not run into this one.
        if (ke::Scene* blank = ke::Scene::create()) director->replaceScene(blank);
        director->mainLoop(kFrameSeconds);

        ProofReplay replay(proof);
        const long limit = long(proof.endFrame) + kFrameSlack;
        for (long f = 0; f <= limit && !replay.isOver() && replay.failure().empty(); ++f) {
            replay.beforeFrame();
            if (!replay.failure().empty()) break;
            director->mainLoop(kFrameSeconds);
        }
        // A proof may leave the game in the background: the next one starts in the foreground.
        director->resume();
        director->startAnimation();
        if (!replay.agrees(why)) return refuse(why, fields);
        fields = ",\"verified\":true,\"score\":" + std::to_string(replay.replayedScore()) +
                 ",\"frames\":" + std::to_string(replay.replayedFrames());
        return true;
    }

private:
    static bool refuse(const std::string& why, std::string& fields) {
        fields = ",\"verified\":false,\"reason\":" + jsonText(why);
        return false;
    }

    bool launchFor(const RunProof& proof, std::string& why) {
        if (_launched && proof.width == _width && proof.height == _height && sameInsets(proof)) return true;
        if (_launched) ke::resetProcessState();
        _launched = false;
        ke::FileUtils* files = ke::FileUtils::getInstance();
        files->setDefaultResourceRootPath(_resources + "/");
        files->setWritablePath(_writable);
        ke::Director* director = ke::Director::getInstance();
        director->setOpenGLView(
            ke::GLView::createWithFrameSize("KettleRockGlide", ke::Size(float(proof.width), float(proof.height))));
        ke::AudioEngine::installSilent();
        director->setRenderer(new ke::NullRenderer());
        if (!_app) _app = std::make_unique<GameApplication>();
        if (!_app->applicationDidFinishLaunching()) {
            why = "replay differs: the game cannot be launched here";
            return false;
        }
        director->mainLoop(kFrameSeconds);
        _launched = true;
        _width = proof.width;
        _height = proof.height;
        _insets[0] = proof.insetTop;
        _insets[1] = proof.insetBottom;
        _insets[2] = proof.insetLeft;
        _insets[3] = proof.insetRight;
        return true;
    }
    bool sameInsets(const RunProof& p) const {
        return p.insetTop == _insets[0] && p.insetBottom == _insets[1] && p.insetLeft == _insets[2] &&
               p.insetRight == _insets[3];
    }

    std::string _resources, _writable;
    std::unique_ptr<GameApplication> _app;
    bool _launched = false;
    int _width = 0, _height = 0;
    int _insets[4] = {0, 0, 0, 0};
};

// A proof file: a regular file of at most the largest proof (one byte more tells it is larger).
bool readProofFile(const std::string& path, std::string& bytes, std::string& why) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        why = std::string("cannot read the proof: ") + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "cannot read the proof: not a regular file";
        return false;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        why = std::string("cannot read the proof: ") + std::strerror(errno);
        return false;
    }
    bytes.assign(RunProof::kMaxBytes + 1, '\0');
    const size_t n = std::fread(&bytes[0], 1, bytes.size(), f);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        why = "cannot read the proof";
        return false;
    }
    bytes.resize(n);
    return true;
}

}  // namespace

int runVerifyCommand(int argc, const char* const argv[], const char* defaultResources) {
    std::string resources = defaultResources;
    std::vector<std::string> inputs;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--resources") {
            if (i + 1 >= argc || !*argv[i + 1] || argv[i + 1][0] == '-') {
                std::fprintf(stderr, "kettle: verify: --resources needs a folder\n");
                return 2;
            }
            resources = argv[++i];
        } else if (arg == "-" || (!arg.empty() && arg[0] != '-')) {
            inputs.push_back(arg);
        } else {
            std::fprintf(stderr, "kettle: verify: unknown option '%s'\nusage: kettle verify [--resources DIR] FILE... | -\n",
                         arg.c_str());
            return 2;
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "kettle: verify: no proof given\nusage: kettle verify [--resources DIR] FILE... | -\n");
        return 2;
    }
    if (!std::filesystem::is_directory(resources)) {
        std::fprintf(stderr, "kettle: verify: --resources: %s is not a folder\n", resources.c_str());
        return 2;
    }
    char pattern[] = "/tmp/kettle-verify-XXXXXX";
    const char* work = ::mkdtemp(pattern);
    if (!work) {
        std::fprintf(stderr, "kettle: verify: cannot make a folder to play in: %s\n", std::strerror(errno));
        return 2;
    }
    // The replays log what the game logs; the verdicts are the lines that count.
    ke::setLogSink([](const std::string&, const std::string&) {}, true);
    bool all = true;
    {
        Verifier verifier(resources, std::string(work) + "/");
        auto report = [&](const std::string& name, bool ok, const std::string& fields) {
            std::printf("{\"proof\":%s%s}\n", jsonText(name).c_str(), fields.c_str());
            std::fflush(stdout);
            all = all && ok;
        };
        for (const std::string& input : inputs) {
            if (input != "-") {
                std::string bytes, why, fields;
                const bool ok = readProofFile(input, bytes, why) ? verifier.verify(bytes, fields)
                                                                 : (fields = ",\"verified\":false,\"reason\":" +
                                                                             jsonText(why),
                                                                    false);
                report(input, ok, fields);
                continue;
            }
            // One base64 proof a line; a line longer than the largest proof is refused unread.
            const size_t maxLine = RunProof::toBase64(std::string(RunProof::kMaxBytes, '\0')).size();
            std::string line;
            long number = 0;
            int c = 0;
            while (c != EOF) {
                line.clear();
                bool tooLong = false;
                while ((c = std::getchar()) != EOF && c != '\n') {
                    if (line.size() < maxLine + 1) line.push_back(char(c));
                    else tooLong = true;
                }
                if (c == EOF && line.empty() && !tooLong) break;
                ++number;
                if (!line.empty() && line.back() == '\r') line.pop_back();
                const std::string name = "stdin:" + std::to_string(number);
                std::string bytes, fields;
                bool ok = false;
                if (tooLong || line.size() > maxLine) {
                    fields = ",\"verified\":false,\"reason\":\"malformed: longer than the largest proof\"";
                } else if (!RunProof::fromBase64(line, bytes)) {
                    fields = ",\"verified\":false,\"reason\":\"malformed: not base64\"";
                } else {
                    ok = verifier.verify(bytes, fields);
                }
                report(name, ok, fields);
            }
        }
        ke::resetProcessState();
    }
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
    return all ? 0 : 1;
}
