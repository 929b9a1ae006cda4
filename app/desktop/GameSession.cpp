#include "GameSession.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AutoPlayer.h"
#include "ProofReplay.h"
#include "Scenes/ClearLayer.h"
#include "Scenes/GameScene.h"
#include "Services/PrivateUserDefault.h"
#include "Services/RunProofRecorder.h"
#include "ThreadCpu.h"
#include "assets/TextureCache.h"
#include "base/Log.h"
#include "base/StartupTrace.h"
#include "core/Director.h"
#include "render/Renderer.h"
#include "scene/Scene.h"

namespace {

// Frames the last result stays on screen before an autoplayed session ends:
// long enough for its fade and its entrance to have run.
constexpr long kResultLinger = 60;
// A replayed timeline without an end line: time for the last run to end and
// its result to show (a death, 2 s, the fade), with room to spare.
constexpr long kReplayTail = 20 * 60;
// A proof played back: its fade before the run, the 2 s to the result and a look at it.
constexpr long kProofTail = 6 * 60;
// An autoplayed session that somehow never ends stops here: a long run
// lasts a few minutes.
constexpr long kAutoplayFramesPerRun = 30 * 60 * 60;
// Per-frame CPU times are counted to the microsecond up to this; longer frames share the last
// count (the longest one is kept exactly).
constexpr size_t kFrameCpuBuckets = 32768;

// A "Name:   123 kB" line of /proc/self/status, in kB; -1 where there is none.
long statusKb(const char* name) {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kb = -1;
    const size_t n = std::strlen(name);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, name, n) == 0 && line[n] == ':') {
            kb = std::strtol(line + n + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return kb;
}

ClearLayer* resultLayerOf(ke::Scene* scene) {
    return scene ? dynamic_cast<ClearLayer*>(scene->getChildByTag(1)) : nullptr;
}

}  // namespace

GameSession::GameSession(const DesktopOptions& options, bool windowed)
    : _options(options),
      _windowed(windowed),
      _recorder(std::make_unique<TouchRecorder>(!options.recordFile.empty())),
      _createdAt(std::chrono::steady_clock::now()),
      _frameCpuHistogram(kFrameCpuBuckets, 0) {
    _scores.reserve(size_t(options.runs) + 16);
    _runObserver.setKeepAll(options.detailFile.empty());
}

GameSession::~GameSession() {
    if (_detail) std::fclose(_detail);
}

bool GameSession::prepare(std::string& error) {
    // The launch's sheets decode on worker threads while it builds the title.
    ke::TextureCache::getInstance()->setDecodeOnWorkers(true);
    if (!_options.tapsFile.empty()) {
        if (!_timeline.load(_options.tapsFile, error)) return false;
        _replayer = std::make_unique<TouchReplayer>(_timeline);
    }
    if (_options.autoplay) {
        AutoPlayerSkill skill;
        AutoPlayerSkill::fromName(_options.skill, skill);
        _autoPlayer = std::make_unique<AutoPlayer>(_options.seed, _options.runs, skill);
    }
    if (!_options.proofFile.empty() && !loadProof(error)) return false;
    if (!_options.detailFile.empty()) {
        _detail = std::fopen(_options.detailFile.c_str(), "w");
        if (!_detail) {
            error = "cannot write the run detail to " + _options.detailFile + ": " + std::strerror(errno);
            return false;
        }
    }

    if (_options.hasFrames) {
        _frameLimit = _options.frames;
    } else if (_windowed) {
        _frameLimit = -1;
    } else if (_autoPlayer) {
        _frameLimit = kAutoplayFramesPerRun * _options.runs;
    } else if (_replayer) {
        _frameLimit = _timeline.endFrame >= 0 ? _timeline.endFrame : _timeline.lastFrame() + kReplayTail;
    } else if (_proof) {
        // The run's fade, the run, and its result screen.
        _frameLimit = long(_proof->endFrame) + kProofTail;
    } else {
        _frameLimit = _options.frames;
    }
    return true;
}

std::string GameSession::sceneName(ke::Scene* scene) {
    if (!scene) return "none";
    if (resultLayerOf(scene)) return "ClearLayer";
    return scene->getClassName();
}

void GameSession::observeScene() {
    ke::Director* director = ke::Director::getInstance();
    if (director->isInTransition()) return;
    ke::Scene* scene = director->getRunningScene();
    ClearLayer* result = resultLayerOf(scene);
    if (result && scene != _lastResult) {
        _scores.push_back(result->getScorePoint());
        _runObserver.finishRun(result->getScorePoint());
        if (!_options.proofsDir.empty()) writeProof();
        if (_detail && !_runObserver.getRuns().empty()) {
            const size_t n = _runObserver.getFinishedCount();
            std::fprintf(_detail, "%s\n", RunObserver::toJson(_runObserver.getRuns().back(), n).c_str());
        }
    }
    _lastResult = result ? scene : nullptr;
}

bool GameSession::beforeFrame() {
    if (!_started) {
        // The window in points is the game's to choose at launch: only now
        // can a timeline's positions be held against it.
        ke::Director* director = ke::Director::getInstance();
        if (_replayer &&
            !_timeline.checkInside(director->getVisibleOrigin(), director->getVisibleSize(), _failure))
            return false;
        _started = true;
    }
    if (_frames == 0)
        _launchedSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - _createdAt).count();
    // From the first frame on, after the launch made its scene: the touches
    // that count are the ones the game can hear.
    _recorder->start();
    observeScene();
    if (_frameLimit >= 0 && _frames >= _frameLimit) return false;
    // The session has failed already: playing on would only show the broken screen for longer.
    if (_options.strict && ke::getLogCount(ke::LogPriority::Error) > 0) return false;
    if (_autoPlayer && !_autoPlayer->isDone()) {
        _autoPlayer->beforeFrame();
        if (_autoPlayer->isDone()) _doneAt = _frames;
    }
    if (!_windowed && _autoPlayer && _doneAt >= 0 && !_replayer && _frames >= _doneAt + kResultLinger &&
        !_options.hasFrames)
        return false;
    if (_replayer) _replayer->beforeFrame(long(ke::Director::getInstance()->getTotalFrames()));
    if (_proofReplay) _proofReplay->beforeFrame();
    return true;
}

void GameSession::afterFrame(double seconds) {
    ++_frames;
    const long long cpuNow = threadCpuNs();
    // The scripted player's planning is a person's thinking, not the game's work.
    const long long planning = _autoPlayer ? _autoPlayer->getPlanningCpuNs() : 0;
    // The first frame is the launch's (its uploads): start-up reports it.
    if (_frames > 1) {
        const long long cpu = cpuNow - _cpuMarkNs - (planning - _planningMarkNs);
        if (cpu > _frameCpuMaxNs) {
            _frameCpuMaxNs = cpu;
            _frameCpuMaxFrame = _frames;
        }
        ++_frameCpuHistogram[std::min(size_t(cpu / 1000), kFrameCpuBuckets - 1)];
    }
    _busySeconds += seconds;
    ke::Director* director = ke::Director::getInstance();
    _runObserver.afterFrame(dynamic_cast<GameScene*>(director->getRunningScene()), _recorder->getPresses());
    if (_frames == 1) {
        _startupSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - _createdAt).count();
        _firstFrameSeconds = seconds;
        _launchLoads = ke::TextureCache::getInstance()->getLoadRecords().size();
    }
    // The title and result screens bring their own sheets and take them away
    // again: the peak is what counts. A few texture sizes summed, no allocation.
    if (_frames % 30 == 1)
        _textureBytesPeak = std::max(_textureBytesPeak, ke::TextureCache::getInstance()->getTotalBytes());
    if (ke::Renderer* renderer = ke::Director::getInstance()->getRenderer()) {
        const ke::RendererStats& stats = renderer->getLastFrameStats();
        _drawCalls += stats.drawCalls;
        _quads += stats.quads;
        _overdrawSum += stats.overdraw();
        _overdrawMax = std::max(_overdrawMax, stats.overdraw());
    }
    _cpuMarkNs = threadCpuNs();
    _planningMarkNs = planning;
}

bool GameSession::loadProof(std::string& error) {
    std::FILE* f = std::fopen(_options.proofFile.c_str(), "rb");
    if (!f) {
        error = "--proof: cannot read " + _options.proofFile + ": " + std::strerror(errno);
        return false;
    }
    std::string bytes(RunProof::kMaxBytes + 1, '\0');
    bytes.resize(std::fread(&bytes[0], 1, bytes.size(), f));
    std::fclose(f);
    auto proof = std::make_unique<RunProof>();
    std::string why;
    if (!RunProof::decode(bytes, *proof, why)) {
        error = "--proof: " + _options.proofFile + ": " + why;
        return false;
    }
    _proof = std::move(proof);
    _proofReplay = std::make_unique<ProofReplay>(*_proof);
    return true;
}

bool GameSession::proofFrame(DesktopOptions& options) const {
    if (!_proof) return false;
    options.deviceWidth = _proof->width;
    options.deviceHeight = _proof->height;
    options.safeTop = _proof->insetTop;
    options.safeBottom = _proof->insetBottom;
    options.safeLeft = _proof->insetLeft;
    options.safeRight = _proof->insetRight;
    return true;
}

void GameSession::writeProof() {
    const std::string& bytes = RunProofRecorder::getInstance()->getLastProof();
    if (bytes.empty()) return;
    // Named by the run's number in the session; a run too long for a proof leaves a gap.
    const std::string path = _options.proofsDir + "/run_" + std::to_string(_scores.size()) + ".proof";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "kettle: cannot write the run's proof to %s\n", path.c_str());
        _proofWriteFailed = true;
    }
}

bool GameSession::finish() {
    observeScene();
    // The last run's proof is on disk before the process goes.
    RunProofRecorder::getInstance()->waitForFiles();
    bool ok = !_proofWriteFailed;
    if (_proofReplay) {
        std::string why;
        if (!_proofReplay->agrees(why)) {
            std::fprintf(stderr, "kettle: --proof: %s\n", why.c_str());
            ok = false;
        }
    }
    if (_detail && std::fflush(_detail) != 0) {
        std::fprintf(stderr, "kettle: cannot write the run detail to %s\n", _options.detailFile.c_str());
        ok = false;
    }
    if (!_options.recordFile.empty()) {
        const long end = long(ke::Director::getInstance()->getTotalFrames());
        if (!_recorder->save(_options.recordFile, end)) {
            std::fprintf(stderr, "kettle: cannot write the timeline to %s\n", _options.recordFile.c_str());
            ok = false;
        }
    }
    // --frames alone bounds an autoplayed session by time, not by runs.
    const bool wantsRuns = _autoPlayer && (_options.hasRuns || !_options.hasFrames);
    if (wantsRuns && _scores.size() < size_t(_options.runs)) {
        std::fprintf(stderr, "kettle: the autoplayer finished %zu of %d runs\n", _scores.size(),
                     _options.runs);
        ok = false;
    }
    const unsigned long errors = ke::getLogCount(ke::LogPriority::Error);
    if (_options.strict && errors > 0) {
        std::fprintf(stderr, "kettle: --strict: %lu error line%s logged\n", errors,
                     errors == 1 ? " was" : "s were");
        ok = false;
    }
    return ok;
}

std::string GameSession::startupSplitJson() const {
    // To the first frame: the window, the context and the launch; then the
    // frame itself, which uploads the sheets. Per sheet loaded before it:
    // read, decode (on a worker when it ran there), the wait for that worker
    // and the upload.
    std::string out;
    char buf[320];
    const auto& records = ke::TextureCache::getInstance()->getLoadRecords();
    // The first sheet's load starts the launch's sheets, which now begin before the window, the
    // context and the sound device (their decodes run beside them); the launch's end is the
    // start of the first frame.
    const double created = std::chrono::duration<double>(_createdAt.time_since_epoch()).count();
    const double firstLoad =
        records.empty() || _launchLoads == 0 ? -1 : (records[0].startedAt - created) * 1e3;
    std::snprintf(buf, sizeof buf,
                  "\"startup_split\":{\"to_first_sheet_ms\":%.1f,\"to_first_frame_ms\":%.1f,\"first_frame_"
                  "ms\":%.1f,\"loads\":[",
                  firstLoad, _launchedSeconds * 1e3, _firstFrameSeconds * 1e3);
    out += buf;
    for (size_t i = 0; i < std::min(_launchLoads, records.size()); ++i) {
        const auto& r = records[i];
        const size_t slash = r.path.rfind('/');
        std::snprintf(buf, sizeof buf,
                      "%s{\"file\":\"%s\",\"read_ms\":%.2f,\"decode_ms\":%.2f,\"worker\":%s,\"wait_ms\":%.2f,"
                      "\"upload_ms\":%.2f}",
                      i ? "," : "", r.path.c_str() + (slash == std::string::npos ? 0 : slash + 1), r.readMs,
                      r.decodeMs, r.onWorker ? "true" : "false", r.waitMs, r.uploadMs);
        out += buf;
    }
    // Every timed step, in ms since the program's start as it sees it: [start, end].
    out += "],\"steps\":{";
    const auto steps = ke::StartupTrace::getSteps();
    for (size_t i = 0; i < steps.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%s\"%s\":[%.2f,%.2f]", i ? "," : "", steps[i].name, steps[i].startMs,
                      steps[i].endMs);
        out += buf;
    }
    out += "}}";
    return out;
}

std::string GameSession::frameCpuJson() const {
    // The 99th percentile: the smallest time that at least 99 % of the frames stay within.
    unsigned long long counted = 0;
    for (uint32_t n : _frameCpuHistogram) counted += n;
    const unsigned long long rank = (counted * 99 + 99) / 100;
    unsigned long long seen = 0;
    double p99us = 0;
    for (size_t us = 0; us < _frameCpuHistogram.size() && counted > 0; ++us) {
        seen += _frameCpuHistogram[us];
        if (seen >= rank) {
            p99us = std::min(double(us + 1), double(_frameCpuMaxNs) / 1e3);
            break;
        }
    }
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "\"frame_cpu_max_us\":%.1f,\"frame_cpu_max_frame\":%ld,\"frame_cpu_p99_us\":%.1f,",
                  double(_frameCpuMaxNs) / 1e3, _frameCpuMaxFrame, p99us);
    return buf;
}

std::string GameSession::reportJson() const {
    ke::Director* director = ke::Director::getInstance();
    ke::Scene* running = director->getRunningScene();
    const double n = _frames > 0 ? double(_frames) : 1.0;

    std::string out;
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "{\"frames\":%ld,\"seed\":%" PRIu64 ",\"scene\":\"%s\",\"runs\":%zu,\"scores\":[", _frames,
                  _options.seed, sceneName(running).c_str(), _scores.size());
    out += buf;
    for (size_t i = 0; i < _scores.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(_scores[i]);
    }
    out += ']';
    const long presses = _recorder->getPresses();
    std::snprintf(buf, sizeof buf,
                  ",\"skill\":\"%s\",\"best\":[%lld,%lld,%lld],\"plays\":%d,\"presses\":%ld,",
                  _autoPlayer ? _options.skill.c_str() : "none", GameScene::getBestPoint(GameMode::Normal, 1),
                  GameScene::getBestPoint(GameMode::Normal, 2), GameScene::getBestPoint(GameMode::Normal, 3),
                  PrivateUserDefault::getPlayCount(), presses);
    out += buf;
    std::snprintf(
        buf, sizeof buf,
        "\"draw_calls_per_frame\":%.3f,\"quads_per_frame\":%.3f,\"update_us_per_frame\":%.3f,\"nodes\":%zu,",
        double(_drawCalls) / n, double(_quads) / n, _busySeconds * 1e6 / n,
        running ? running->countNodes() : size_t(0));
    out += buf;
    const size_t textures = std::max(_textureBytesPeak, ke::TextureCache::getInstance()->getTotalBytes());
    // Peak resident memory, and of what is resident now the part that is
    // the process's own (not mapped from files: code, fonts).
    std::snprintf(
        buf, sizeof buf,
        "\"startup_ms\":%.1f,\"texture_bytes\":%zu,\"peak_rss_kb\":%ld,\"rss_anon_kb\":%ld,\"rss_kb\":%ld,",
        _startupSeconds * 1e3, textures, statusKb("VmHWM"), statusKb("RssAnon"), statusKb("VmRSS"));
    out += buf;
    std::snprintf(buf, sizeof buf, "\"overdraw_per_frame\":%.3f,\"overdraw_max\":%.3f,", _overdrawSum / n,
                  _overdrawMax);
    out += buf;
    out += frameCpuJson();
    out += startupSplitJson();
    std::snprintf(buf, sizeof buf, ",\"errors\":%lu", ke::getLogCount(ke::LogPriority::Error));
    out += buf;
    out += ",\"unfinished\":" + _runObserver.unfinishedJson();
    out += '}';
    // Last, so that the session's own keys come before the runs' keys of the same name.
    if (_options.detailFile.empty()) {
        out.pop_back();
        out += ",\"runs_detail\":[";
        const std::vector<RunDetail>& runs = _runObserver.getRuns();
        for (size_t i = 0; i < runs.size(); ++i) {
            if (i) out += ',';
            out += RunObserver::toJson(runs[i], i + 1);
        }
        out += "]}";
    }
    return out;
}
