#include "core/Director.h"

#include <cassert>
#include <new>

#include "actions/ActionManager.h"
#include "base/Log.h"
#include "base/Ref.h"
#include "core/EventDispatcher.h"
#include "core/GLView.h"
#include "core/Scheduler.h"
#include "core/Transition.h"
#include "render/Renderer.h"
#include "scene/Scene.h"

namespace ke {

namespace {
constexpr const char* kTag = "Director";
}  // namespace

Director* Director::getInstance() {
    // Never destroyed: nodes released during static destruction still reach it.
    static Director* director = new Director();
    return director;
}

Director::Director() {
    createServices();
    _renderer = new NullRenderer();
}

void Director::createServices() {
    _scheduler = new Scheduler();
    _actionManager = new ActionManager();
    _eventDispatcher = new EventDispatcher();
    ActionManager* am = _actionManager;
    // Actions step before every other per-frame call.
    _scheduler->scheduleUpdate([am](float dt) { am->update(dt); }, am, Scheduler::PRIORITY_SYSTEM, false);
}

void Director::destroyServices() {
    // Swap in fresh services first: whatever the old ones release while
    // they go reaches the new ones (which know nothing of it).
    Scheduler* oldScheduler = _scheduler;
    ActionManager* oldActions = _actionManager;
    EventDispatcher* oldDispatcher = _eventDispatcher;
    {
        // What another thread hands over from now on goes to the new scheduler.
        std::lock_guard<std::mutex> lock(_handOverMutex);
        createServices();
    }
    oldScheduler->unscheduleAll();
    oldActions->removeAllActions();
    oldDispatcher->removeAllEventListeners();
    oldScheduler->release();
    oldActions->release();
    oldDispatcher->release();
}

void Director::setOpenGLView(GLView* view) {
    if (view == _view) return;
    if (view) view->retain();
    if (_view) _view->release();
    _view = view;
    updateProjection();
    publishWinSize();
}

void Director::setAnimationInterval(float seconds) {
    if (seconds > 0) _animationInterval = seconds;
}

void Director::setContentScaleFactor(float scale) {
    if (scale > 0) _contentScaleFactor = scale;
}

Size Director::getWinSize() const {
    return _view ? _view->getDesignResolutionSize() : Size::ZERO;
}

Size Director::getWinSizeInPixels() const {
    return getWinSize() * _contentScaleFactor;
}

Size Director::getVisibleSize() const {
    return _view ? _view->getVisibleSize() : Size::ZERO;
}

Vec2 Director::getVisibleOrigin() const {
    return _view ? _view->getVisibleOrigin() : Vec2::ZERO;
}

// ---- safe area -------------------------------------------------------------------

bool Director::setSafeAreaInsets(const SafeAreaInsets& pixels) {
    assert(isGameThread() && "Director::setSafeAreaInsets off the game thread");
    SafeAreaInsets insets = pixels;
    for (int* side : {&insets.top, &insets.bottom, &insets.left, &insets.right})
        if (*side < 0) *side = 0;
    if (_view) {
        const Size frame = _view->getFrameSize();
        if (float(insets.top) + float(insets.bottom) >= frame.height ||
            float(insets.left) + float(insets.right) >= frame.width) {
            logTagged(LogPriority::Error, kTag,
                      "safe insets %d, %d, %d, %d (top, bottom, left, right) leave nothing of a %.0f x %.0f "
                      "frame; kept %d, %d, %d, %d",
                      pixels.top, pixels.bottom, pixels.left, pixels.right, frame.width, frame.height,
                      _safeInsets.top, _safeInsets.bottom, _safeInsets.left, _safeInsets.right);
            return false;
        }
    }
    if (!(insets == _safeInsets))
        logTagged(LogPriority::Info, kTag, "safe insets %d, %d, %d, %d px (top, bottom, left, right)",
                  insets.top, insets.bottom, insets.left, insets.right);
    _safeInsets = insets;
    return true;
}

EdgeInsets Director::getSafeAreaInsetsInPoints() const {
    EdgeInsets out;
    if (_safeInsets.isZero() || !_view) return out;
    const Size frame = _view->getFrameSize();
    // The safe part of the frame in points, against the visible rectangle:
    // a band over a letterbox bar takes nothing away from the picture.
    const Vec2 topLeft = _view->convertFramePixelsToPoints(float(_safeInsets.left), float(_safeInsets.top));
    const Vec2 bottomRight = _view->convertFramePixelsToPoints(frame.width - float(_safeInsets.right),
                                                               frame.height - float(_safeInsets.bottom));
    const Rect visible(getVisibleOrigin(), getVisibleSize());
    auto atLeastZero = [](float v) { return v > 0 ? v : 0.0f; };
    out.left = atLeastZero(topLeft.x - visible.getMinX());
    out.top = atLeastZero(visible.getMaxY() - topLeft.y);
    out.right = atLeastZero(visible.getMaxX() - bottomRight.x);
    out.bottom = atLeastZero(bottomRight.y - visible.getMinY());
    return out;
}

Rect Director::getSafeVisibleRect() const {
    const Rect visible(getVisibleOrigin(), getVisibleSize());
    if (_safeInsets.isZero()) return visible;
    const EdgeInsets in = getSafeAreaInsetsInPoints();
    return Rect(visible.getMinX() + in.left, visible.getMinY() + in.bottom,
                visible.size.width - in.left - in.right, visible.size.height - in.top - in.bottom);
}

// ---- threads ----------------------------------------------------------------------

bool Director::isGameThread() const {
    const std::thread::id game = _gameThread.load(std::memory_order_relaxed);
    return game == std::thread::id() || game == std::this_thread::get_id();
}

void Director::claimGameThread() {
    _gameThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

void Director::runOnGameThread(std::function<void()> function) {
    if (!function) return;
    // Before any thread has run a frame or claimed the game, the one that will
    // is not known: the function waits for it.
    if (_gameThread.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        function();
        return;
    }
    std::lock_guard<std::mutex> lock(_handOverMutex);
    _scheduler->runOnGameThread(std::move(function));
}

void Director::publishWinSize() {
    const Size win = getWinSize();
    _publishedWinWidth.store(win.width, std::memory_order_relaxed);
    _publishedWinHeight.store(win.height, std::memory_order_relaxed);
}

Size Director::getPublishedWinSize() const {
    return Size(_publishedWinWidth.load(std::memory_order_relaxed),
                _publishedWinHeight.load(std::memory_order_relaxed));
}

void Director::updateProjection() {
    Size win = getWinSize();
    if (win.width <= 0 || win.height <= 0) return;
    _renderer->setProjection(Mat4::ortho(0, win.width, 0, win.height, -1024, 1024));
}

void Director::setRenderer(Renderer* renderer) {
    if (renderer == _renderer) return;
    delete _renderer;
    _renderer = renderer ? renderer : new NullRenderer();
    updateProjection();
}

// ---- scenes -------------------------------------------------------------------

void Director::runWithScene(Scene* scene) {
    if (_runningScene)
        logTagged(LogPriority::Warn, kTag, "runWithScene: a scene is running already; replacing it");
    replaceScene(scene);
}

void Director::replaceScene(Scene* scene) {
    // Another thread hands its work over with runOnGameThread.
    assert(isGameThread() && "Director::replaceScene off the game thread");
    if (!scene) {
        logTagged(LogPriority::Error, kTag, "replaceScene: null scene");
        return;
    }
    if (scene == _nextScene) return;
    scene->retain();
    if (_nextScene) _nextScene->release();  // an earlier request of this frame loses
    _nextScene = scene;
}

void Director::finishTransition(TransitionScene* transition) {
    if (!transition || transition != _runningScene) return;
    if (_nextScene) return;  // a newer request wins over the transition's end
    Scene* in = transition->getInScene();
    in->retain();
    _nextScene = in;
}

bool Director::isInTransition() const {
    return dynamic_cast<TransitionScene*>(_runningScene) != nullptr;
}

void Director::exitScene(Scene* scene, Scene* keep, Scene* keep2) {
    if (!scene) return;
    if (auto* t = dynamic_cast<TransitionScene*>(scene)) {
        t->teardown(keep, keep2);
    }
    if (scene == keep || scene == keep2) return;
    if (scene->isRunning()) {
        scene->onExitTransitionDidStart();
        scene->onExit();
    }
    if (_sendCleanupToScene) scene->cleanup();
}

void Director::applyPendingScene() {
    Scene* next = _nextScene;  // this reference moves to _runningScene
    _nextScene = nullptr;
    Scene* old = _runningScene;  // this reference is dropped at the end
    if (next == old) {
        if (next) next->release();
        return;
    }
    RefPtr<Scene> keepOld(old);  // alive through its own exit call-ins
    _runningScene = next;

    if (auto* transition = dynamic_cast<TransitionScene*>(next)) {
        // The transition starts from what shows now; a transition that was
        // running is torn down around it.
        Scene* shown = old;
        if (auto* running = dynamic_cast<TransitionScene*>(old)) shown = running->getShownScene();
        transition->setOutScene(shown);
        if (old != shown) exitScene(old, shown, transition->getInScene());
        if (old) old->release();
        transition->onEnter();
        transition->onEnterTransitionDidFinish();
        return;
    }

    // A plain scene: the old scene (or everything a transition entered)
    // leaves, unless it is the new scene itself (a transition's end).
    exitScene(old, next);
    if (old) old->release();
    if (!next->isRunning()) next->onEnter();
    if (_runningScene == next) next->onEnterTransitionDidFinish();
}

// ---- loop ---------------------------------------------------------------------

void Director::pause() {
    _paused = true;
}

void Director::resume() {
    if (!_paused) return;
    _paused = false;
    _nextDeltaZero = true;
}

void Director::stopAnimation() {
    _animating = false;
}

void Director::startAnimation() {
    _animating = true;
    _nextDeltaZero = true;
}

void Director::mainLoop(float dt) {
    claimGameThread();
    // Step (0): what other threads handed over since the last frame.
    _scheduler->runQueuedFunctions();
    AutoreleasePool* pool = AutoreleasePool::getInstance();
    if (!_animating) {
        pool->clear();
        return;
    }
    if (_nextDeltaZero || dt < 0) {
        dt = 0;
        _nextDeltaZero = false;
    }
    _deltaTime = dt;

    if (!_paused) _scheduler->update(dt);

    if (_nextScene) applyPendingScene();

    render();
    ++_totalFrames;

    pool->clear();
}

void Director::drawScene() {
    claimGameThread();
    if (!_animating) return;
    render();
    AutoreleasePool::getInstance()->clear();
}

void Director::render() {
    // The design size may have changed since the last frame (launch sets it).
    updateProjection();
    publishWinSize();
    _renderer->beginFrame(Color4F(0, 0, 0, 1));
    if (_runningScene) _runningScene->visit(_renderer, AffineTransform::IDENTITY);
    _renderer->endFrame();
    if (_view) _view->swapBuffers();
}

// ---- process reset --------------------------------------------------------------

const ProcessResetHook Director::_resetScenesHook(ResetStage::Scenes, [] { getInstance()->resetScenes(); });
const ProcessResetHook Director::_resetDisplayHook(ResetStage::Display,
                                                   [] { getInstance()->resetDisplay(); });

void Director::resetScenes() {
    if (Scene* pending = _nextScene) {
        _nextScene = nullptr;
        pending->release();
    }
    if (Scene* running = _runningScene) {
        _runningScene = nullptr;
        exitScene(running, nullptr);
        running->release();
    }
    AutoreleasePool::getInstance()->clear();
    destroyServices();
    AutoreleasePool::getInstance()->clear();
}

void Director::resetDisplay() {
    // What the caches let go of is released before the renderer that drew it.
    AutoreleasePool::getInstance()->clear();
    setRenderer(nullptr);
    setOpenGLView(nullptr);
    _contentScaleFactor = 1;
    _displayStats = false;
    _paused = false;
    _animating = true;
    _nextDeltaZero = false;
    _sendCleanupToScene = true;
    _animationInterval = 1.0f / 60;
    _deltaTime = 0;
    _totalFrames = 0;
    _safeInsets = SafeAreaInsets();
    _gameThread.store(std::thread::id(), std::memory_order_relaxed);
    publishWinSize();
}

}  // namespace ke
